// Compiled for 32-bit Windows with a Visual C++ compatible compiler by
// check_header_names.cmake: every reference below becomes an import of the
// decorated name that a Visual C++ host would bind.
#include "ZentavoBridge.h"

extern void* const kReferences[];
void* const kReferences[] = {
    reinterpret_cast<void*>(&CreateNewCompanyFile),
    reinterpret_cast<void*>(&ExportFileToDesktop),
    reinterpret_cast<void*>(&ExportXMLToDesktop),
    reinterpret_cast<void*>(static_cast<void(ZENTAVOBRIDGE_CDECL*)(int, wchar_t*&)>(&GetErrorInfo)),
};
