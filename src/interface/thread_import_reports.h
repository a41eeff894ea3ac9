#pragma once

// Where each thread's import report is kept between its import and the
// host's question: a fiber-local slot, whose value the system hands back to
// be freed when the thread ends, or when the library unloads.

#include "session/import_record.h"

namespace zb {

// Opens the slots at load and closes them at unload; one at a time.
class ImportReportSlots {
 public:
  ImportReportSlots() noexcept;
  ~ImportReportSlots();
  ImportReportSlots(const ImportReportSlots&) = delete;
  ImportReportSlots& operator=(const ImportReportSlots&) = delete;
};

// Makes |record|'s report the calling thread's, in place of its last one.
// Should memory run out for a thread's first slot, the thread keeps none.
void KeepImportReport(ImportRecord& record) noexcept;

// The calling thread's last report; null when it has run no import.
const ImportReportData* ThreadImportReport() noexcept;

}  // namespace zb
