// The export that tells a host how the last import on its thread ended.

#include <windows.h>
// After windows.h, which it needs.
#include <oleauto.h>

#include "interface/exports.h"
#include "interface/thread_import_reports.h"
#include "platform/result_code.h"
#include "text/owned_bstr.h"

namespace {

// The record's strings, made before any field is written, so that a host
// whose call fails finds its record as it left it.
struct ReportStrings {
  zb::OwnedBstr message;
  zb::OwnedBstr damageElementName;
  zb::OwnedBstr refusedElementName;
  zb::OwnedBstr refusedRequestId;
  zb::OwnedBstr refusedStatusMessage;
  zb::OwnedBstr refusals;
};

// |text| as a new BSTR; none for the empty text. False when memory ran out.
bool MakeString(std::wstring_view text, zb::OwnedBstr& made) {
  if (text.empty()) return true;
  made = zb::MakeBstrNothrow(text);
  return made.valid();
}

bool MakeStrings(const zb::ImportReportData& data, ReportStrings& strings) {
  if (data.narrowMessage) {
    try {
      strings.message = zb::MakeBstrFromNarrow(data.narrowMessage);
    } catch (...) {
      return false;
    }
  } else if (!MakeString(data.wideMessage, strings.message)) {
    return false;
  }
  return MakeString(data.damageElementName, strings.damageElementName) &&
         MakeString(data.refusedElementName, strings.refusedElementName) &&
         MakeString(data.refusedRequestId, strings.refusedRequestId) &&
         MakeString(data.refusedStatusMessage, strings.refusedStatusMessage) &&
         MakeString(data.refusals, strings.refusals);
}

}  // namespace

extern "C" int __cdecl ZbGetImportReport(ZentavoImportReport* report) {
  if (!report || report->size < sizeof(ZentavoImportReport)) return zb::kResultUnknownException;
  static const zb::ImportReportData kNoImport;
  const zb::ImportReportData* found = zb::ThreadImportReport();
  const zb::ImportReportData& data = found ? *found : kNoImport;
  ReportStrings strings;
  if (!MakeStrings(data, strings)) return zb::kResultUnknownException;

  ZentavoImportReport filled{};
  filled.size = report->size;
  filled.version = ZENTAVO_IMPORT_REPORT_VERSION;
  filled.result = data.result;
  filled.cause = data.cause;
  filled.message = strings.message.release();
  filled.damageByte = data.damageByte;
  filled.damageLine = data.damageLine;
  filled.damageColumn = data.damageColumn;
  filled.damageElementIndex = data.damageElementIndex;
  filled.damageElementName = strings.damageElementName.release();
  filled.refusedChunk = data.refusedChunk;
  filled.refusedElementIndex = data.refusedElementIndex;
  filled.refusedElementName = strings.refusedElementName.release();
  filled.refusedRequestId = strings.refusedRequestId.release();
  filled.refusedStatusCode = data.refusedStatusCode;
  filled.refusedStatusMessage = strings.refusedStatusMessage.release();
  filled.chunksSubmitted = data.chunksSubmitted;
  filled.elementsSubmitted = data.elementsSubmitted;
  filled.elementsAccepted = data.elementsAccepted;
  filled.refusalCount = data.refusalCount;
  filled.refusals = strings.refusals.release();
  // A later, larger record keeps its further fields as the host set them.
  *report = filled;
  return zb::kResultSuccess;
}
