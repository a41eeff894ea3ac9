// Compiled for 32-bit Windows by check_header_names.cmake, with a Visual
// C++ compatible compiler and with GCC and clang: every reference below
// becomes a reference to the name that such a host binds.
#include "ZentavoBridge.h"

extern void* const kReferences[];
void* const kReferences[] = {
    reinterpret_cast<void*>(&CreateNewCompanyFile),
    reinterpret_cast<void*>(&ExportFileToDesktop),
    reinterpret_cast<void*>(&ExportXMLToDesktop),
    reinterpret_cast<void*>(static_cast<void(ZENTAVOBRIDGE_CDECL*)(int, wchar_t*&)>(&GetErrorInfo)),
};
