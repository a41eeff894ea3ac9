// Placeholder until the import lands.
#include "interface/exports.h"
#include "interface/result_messages.h"

extern "C" int __cdecl ZbExportFileToDesktop(short, short, short, wchar_t*, wchar_t*, wchar_t*,
                                             wchar_t*, ProgressCallback, wchar_t**) {
  return zb::kResultUnknownException;
}

extern "C" int __cdecl ZbExportXMLToDesktop(short, short, short, wchar_t*, wchar_t*, wchar_t*,
                                            wchar_t*, wchar_t**) {
  return zb::kResultUnknownException;
}
