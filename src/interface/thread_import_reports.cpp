/*
 * Keeps one heap-allocated import report per fiber-local slot value, reachable only while an
 * ImportReportSlots object holds the index open.
 */
#include "interface/thread_import_reports.h"

#include <windows.h>

#include <new>
#include <utility>

namespace zb {

namespace {

DWORD slot = FLS_OUT_OF_INDEXES;

void WINAPI FreeReport(void* report) { delete static_cast<ImportReportData*>(report); }

}  // namespace

ImportReportSlots::ImportReportSlots() noexcept { slot = FlsAlloc(FreeReport); }

ImportReportSlots::~ImportReportSlots() {
  // Frees every thread's report through FreeReport.
  if (slot != FLS_OUT_OF_INDEXES) FlsFree(slot);
  slot = FLS_OUT_OF_INDEXES;
}

void KeepImportReport(ImportRecord& record) noexcept {
  if (slot == FLS_OUT_OF_INDEXES) return;
  // Null on a thread's first import; later imports reuse the same object, so a pointer from
  // ThreadImportReport then shows the new report.
  auto* report = static_cast<ImportReportData*>(FlsGetValue(slot));
  if (!report) {
    report = new (std::nothrow) ImportReportData;
    if (!report) return;
    // The slot owns the report only once this succeeds; until then it must be deleted here.
    if (!FlsSetValue(slot, report)) {
      delete report;
      return;
    }
  }
  *report = std::move(record.data());
}

const ImportReportData* ThreadImportReport() noexcept {
  if (slot == FLS_OUT_OF_INDEXES) return nullptr;
  return static_cast<const ImportReportData*>(FlsGetValue(slot));
}

}  // namespace zb
