// A host as Visual C++ builds it: compiled for the MSVC ABI, with no runtime
// library, and linked against ZentavoBridge.lib alone, so each export is
// bound at load time by the decorated name that the public header implies.
// Exit status 0 when every call answers as it should with no product running.

#include "ZentavoBridge.h"

extern "C" int mainCRTStartup() {
  wchar_t* message = nullptr;
  GetErrorInfo(ZENTAVO_RESULT_SUCCESS, message);
  const bool success = message && message[0] == L'S' && message[7] == L'\0';
  // With no runtime library there is no SysFreeString import here; the BSTR
  // goes with the process.
  wchar_t* responses = nullptr;
  const int file =
      ExportFileToDesktop(13, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &responses);
  const int text = ExportXMLToDesktop(13, 0, 0, nullptr, nullptr, nullptr, nullptr, &responses);
  if (!success) return 1;
  if (file != ZENTAVO_RESULT_NOT_RUNNING || text != ZENTAVO_RESULT_NOT_RUNNING) return 2;
  if (responses != nullptr) return 3;
  // No import runs, so there is none to cancel.
  if (CancelImport() != 0) return 4;
  return 0;
}
