/*
 * Gives hosts company file creation as a plain C call.
 */
#include "company/new_company_file.h"
#include "interface/exports.h"

// Needs no import boundary: the callee is noexcept.
extern "C" int __cdecl ZbCreateNewCompanyFile() { return zb::CreateNewCompanyFile(); }
