// A host as Visual C++ builds it: compiled for the MSVC ABI, with no runtime
// library, and linked against ZentavoBridge.lib alone, so each export is
// bound at load time by the decorated name that the public header implies.
// Exit status 0 when every call answers as it should with no product running;
// the import report is bound by its plain C name.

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
  // The report, bound by its plain C name, tells why the last import ended.
  ZentavoImportReport report = {};
  report.size = sizeof report;
  if (GetImportReport(&report) != ZENTAVO_RESULT_SUCCESS) return 4;
  if (report.version != ZENTAVO_IMPORT_REPORT_VERSION ||
      report.result != ZENTAVO_RESULT_NOT_RUNNING ||
      report.cause != ZENTAVO_CAUSE_VERSION_OR_PRESENCE || !report.message ||
      report.elementsSubmitted != 0) {
    return 5;
  }
  if (GetImportReport(nullptr) != ZENTAVO_RESULT_UNKNOWN_EXCEPTION) return 6;
  // No import runs, so there is none to cancel.
  if (CancelImport() != 0) return 7;
  return 0;
}
