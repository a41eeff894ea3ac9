/*
 * Turns the plain struct that the bridge's export fills into C++ values a caller can keep.
 * ReadImportReport has the export fill a raw struct, puts each string in it under an owner that
 * lasts until the function returns, and copies texts and numbers into an ImportReport. The refused
 * requests arrive as one packed string, which UnpackRefusals cuts into RefusedRequestReport
 * entries.
 */
#pragma once

// The DLL's import report of the calling thread, read into owned values:
// every string the export hands out is freed here.

#include <windows.h>
// After windows.h, which it needs.
#include <oleauto.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ZentavoBridge.h"
#include "text/owned_bstr.h"

namespace zvimport {

// One group of five fields from the packed string, in the order they are packed. The status code
// stays text here, while ImportReport::refusedStatusCode is a number.
struct RefusedRequestReport {
  int64_t index = -1;
  std::wstring name;
  std::wstring requestId;
  std::wstring statusCode;
  std::wstring statusMessage;
};

// ReadImportReport overwrites every field, so the defaults, such as -1 for a position, remain only
// in a report that was filled some other way.
struct ImportReport {
  unsigned version = 0;
  int result = 0;
  int cause = ZENTAVO_CAUSE_NONE;
  std::wstring message;
  int damageByte = -1;
  int damageLine = -1;
  int damageColumn = -1;
  int damageElementIndex = -1;
  std::wstring damageElementName;
  int refusedChunk = -1;
  int refusedElementIndex = -1;
  std::wstring refusedElementName;
  std::wstring refusedRequestId;
  int refusedStatusCode = -1;
  std::wstring refusedStatusMessage;
  int chunksSubmitted = 0;
  int elementsSubmitted = 0;
  int elementsAccepted = 0;
  std::vector<RefusedRequestReport> refusals;
};

// The packed refusals, five NUL-ended fields each, as separate requests.
inline std::vector<RefusedRequestReport> UnpackRefusals(const std::wstring& packed) {
  std::vector<RefusedRequestReport> requests;
  std::vector<std::wstring> fields;
  size_t at = 0;
  while (at < packed.size()) {
    const size_t end = packed.find(L'\0', at);
    // A tail without its closing NUL is dropped, and so is a last group of fewer than five fields:
    // each entry returned is complete.
    if (end == std::wstring::npos) break;
    // An empty field still counts, which keeps the ones after it in place: "7", "Add", "", "500",
    // "text" gives an empty requestId and the statusCode "500".
    fields.push_back(packed.substr(at, end - at));
    at = end + 1;
    if (fields.size() == 5) {
      RefusedRequestReport request;
      // A field that does not start with a number gives 0 here, not the default -1.
      request.index = std::wcstoll(fields[0].c_str(), nullptr, 10);
      request.name = fields[1];
      request.requestId = fields[2];
      request.statusCode = fields[3];
      request.statusMessage = fields[4];
      requests.push_back(std::move(request));
      fields.clear();
    }
  }
  return requests;
}

// Asks |getImportReport|; nothing when it refuses.
inline std::optional<ImportReport> ReadImportReport(GetImportReportFunction getImportReport) {
  ZentavoImportReport raw{};
  // Must be set before the call: the export gets only a pointer, and this is how it learns the
  // size of the struct behind it.
  raw.size = sizeof raw;
  if (!getImportReport || getImportReport(&raw) != ZENTAVO_RESULT_SUCCESS) return std::nullopt;
  // Owned at once, whatever happens next.
  const zb::OwnedBstr message(raw.message), damageName(raw.damageElementName),
      refusedName(raw.refusedElementName), requestId(raw.refusedRequestId),
      statusMessage(raw.refusedStatusMessage), refusals(raw.refusals);
  ImportReport report;
  report.version = raw.version;
  report.result = raw.result;
  report.cause = raw.cause;
  report.message = zb::BstrText(message.get());
  report.damageByte = raw.damageByte;
  report.damageLine = raw.damageLine;
  report.damageColumn = raw.damageColumn;
  report.damageElementIndex = raw.damageElementIndex;
  report.damageElementName = zb::BstrText(damageName.get());
  report.refusedChunk = raw.refusedChunk;
  report.refusedElementIndex = raw.refusedElementIndex;
  report.refusedElementName = zb::BstrText(refusedName.get());
  report.refusedRequestId = zb::BstrText(requestId.get());
  report.refusedStatusCode = raw.refusedStatusCode;
  report.refusedStatusMessage = zb::BstrText(statusMessage.get());
  report.chunksSubmitted = raw.chunksSubmitted;
  report.elementsSubmitted = raw.elementsSubmitted;
  report.elementsAccepted = raw.elementsAccepted;
  report.refusals = UnpackRefusals(zb::BstrText(refusals.get()));
  return report;
}

}  // namespace zvimport
