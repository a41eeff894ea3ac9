// A host that links ZentavoBridge through the import library of the CMake
// package, and calls it with no product running. Exit status 0 when every
// call answers as it should; it prints the header's version.

#include <windows.h>
// After windows.h, which it needs.
#include <oleauto.h>

#include <cstdio>

#include "ZentavoBridge.h"

int main() {
  std::printf("ZentavoBridge %s\n", ZENTAVOBRIDGE_VERSION_STRING);
  wchar_t* message = nullptr;
  GetErrorInfo(ZENTAVO_RESULT_SUCCESS, message);
  const bool success = message && SysStringLen(message) == 7 && message[0] == L'S';
  SysFreeString(message);

  wchar_t* responses = nullptr;
  const int file =
      ExportFileToDesktop(13, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &responses);
  const int text = ExportXMLToDesktop(13, 0, 0, nullptr, nullptr, nullptr, nullptr, &responses);
  std::printf("GetErrorInfo %s, ExportFileToDesktop %d, ExportXMLToDesktop %d\n",
              success ? "ok" : "wrong", file, text);
  if (!success) return 1;
  if (file != ZENTAVO_RESULT_NOT_RUNNING || text != ZENTAVO_RESULT_NOT_RUNNING) return 2;
  if (responses != nullptr) return 3;
  // No import runs, so there is none to cancel.
  if (CancelImport() != 0) return 4;
  return 0;
}
