// Placeholder until new company files land.
#include "interface/exports.h"
#include "interface/result_messages.h"

extern "C" int __cdecl ZbCreateNewCompanyFile() { return zb::kResultNotRunning; }
