// The two exports through which a host has a request document fed into the
// product: from a file, or as text.

#include "interface/exports.h"
#include "interface/import_boundary.h"
#include "interface/result_messages.h"
#include "product/presence_probe.h"
#include "session/file_import.h"
#include "session/text_import.h"
#include "session/version_check.h"

extern "C" int __cdecl ZbExportFileToDesktop(short requiredFirst, short requiredSecond,
                                             short requiredThird, wchar_t* connectText1,
                                             wchar_t* connectText2, wchar_t* requestPath,
                                             wchar_t* progressLabel, ProgressCallback progress,
                                             wchar_t** responses) {
  return zb::RunAtImportBoundary(zb::BoundaryDebugLine::ExportFile, [&]() -> zb::ResultCode {
    if (!zb::IsZentavoWindowPresent()) return zb::kResultNotRunning;
    const zb::RequiredVersion required{requiredFirst, requiredSecond, requiredThird};
    if (!zb::IsDesktopReady(required)) return zb::kResultSdkTooOld;
    // The path goes on wide, so that every name the host can spell opens.
    zb::ImportFile(required, connectText1, connectText2, requestPath, progressLabel, progress,
                   responses);
    return zb::kResultSuccess;
  });
}

extern "C" int __cdecl ZbExportXMLToDesktop(short requiredFirst, short requiredSecond,
                                            short requiredThird, wchar_t* connectText1,
                                            wchar_t* connectText2, wchar_t* requestText,
                                            wchar_t* progressLabel, wchar_t** responses) {
  return zb::RunAtImportBoundary(zb::BoundaryDebugLine::None, [&]() -> zb::ResultCode {
    if (!zb::IsZentavoWindowPresent()) return zb::kResultNotRunning;
    const zb::RequiredVersion required{requiredFirst, requiredSecond, requiredThird};
    if (!zb::IsDesktopReady(required)) return zb::kResultSdkTooOld;
    zb::ImportText(required, connectText1, connectText2, requestText, progressLabel, responses);
    return zb::kResultSuccess;
  });
}
