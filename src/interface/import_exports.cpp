// The two exports through which a host has a request document fed into the
// product: from a file, or as text.

#include <exception>

#include "interface/exports.h"
#include "interface/import_boundary.h"
#include "interface/thread_import_reports.h"
#include "platform/result_code.h"
#include "product/presence_probe.h"
#include "session/file_import.h"
#include "session/import_cancellation.h"
#include "session/import_record.h"
#include "session/text_import.h"
#include "session/version_check.h"

namespace {

// Both exports take one road, inside the boundary: the product's window
// (else 1001); readiness, that is the window, a service and its version (else
// 1006); then the import: the window once more, the byte source (the one step
// in which the two differ), chunker and header, and the session with a
// service of its own, its version once more, Connect, StartSession, the
// empty-company check, the chunks and the wind-down; last the responses.
//
// The repeated checks are deliberate. Each window check ends in an outcome of
// its own (1001; 1006; a failure, 1009) that hosts tell apart, and the product
// may close between any two of them. The readiness check lets go of its
// service before the import starts, so the session checks again the version
// of the service it then talks to.
//
// Whatever the road's end, it becomes the thread's import report; the
// record looks at a failure on its way to the boundary and lets it go on
// unchanged, so the code and the debug line are what they always were.
template <typename Import>
zb::ResultCode RunImportExport(zb::BoundaryDebugLine debugLine, const zb::ImportTerms& terms,
                               Import&& import) {
  zb::ImportRecord record;
  const zb::ResultCode result = zb::RunAtImportBoundary(debugLine, [&]() -> zb::ResultCode {
    try {
      // Cancellable from the start: a host may cancel while Zentavo is still
      // being looked for.
      const zb::CancellableImport cancellable;
      if (!zb::IsZentavoWindowPresent()) return zb::kResultNotRunning;
      if (!zb::IsDesktopReady(terms.required)) return zb::kResultSdkTooOld;
      import(terms, record);
      return zb::kResultSuccess;
    } catch (...) {
      record.Failed(std::current_exception());
      throw;
    }
  });
  record.Ended(result);
  zb::KeepImportReport(record);
  return result;
}

}  // namespace

extern "C" int __cdecl ZbExportFileToDesktop(short requiredFirst, short requiredSecond,
                                             short requiredThird, wchar_t* connectText1,
                                             wchar_t* connectText2, wchar_t* requestPath,
                                             wchar_t* progressLabel, ProgressCallback progress,
                                             wchar_t** responses) {
  const zb::ImportTerms terms{
      {requiredFirst, requiredSecond, requiredThird}, connectText1, connectText2};
  return RunImportExport(
      zb::BoundaryDebugLine::ExportFile, terms,
      [&](const zb::ImportTerms& ready, zb::ImportRecord& record) {
        // The path goes on wide, so that every name the host can spell opens.
        zb::ImportFile(ready, requestPath, {progressLabel, progress, &record}, responses);
      });
}

extern "C" int __cdecl ZbExportXMLToDesktop(short requiredFirst, short requiredSecond,
                                            short requiredThird, wchar_t* connectText1,
                                            wchar_t* connectText2, wchar_t* requestText,
                                            wchar_t* progressLabel, wchar_t** responses) {
  const zb::ImportTerms terms{
      {requiredFirst, requiredSecond, requiredThird}, connectText1, connectText2};
  return RunImportExport(
      zb::BoundaryDebugLine::None, terms,
      [&](const zb::ImportTerms& ready, zb::ImportRecord& record) {
        // This export has no callback: the label goes on, and nothing is
        // reported.
        zb::ImportText(ready, requestText, {progressLabel, nullptr, &record}, responses);
      });
}
