#pragma once

// Shows the progress that ExportFileToDesktop reports. On a console one line
// is redrawn in place; anywhere else a plain line is written every few
// seconds, so a log stays short. The library calls back on the import's own
// thread and waits for the call, so a report that comes too soon after the
// last one is only remembered, not drawn.

#include <cstdint>
#include <string>

#include "ZentavoBridge.h"
#include "console_output.h"
#include "progress_text.h"

namespace zvimport {

class ImportProgress {
 public:
  // Starts the clock. While it lives, Callback() reports to it; one at a time.
  ImportProgress(OutputStream& out, std::wstring label);
  ~ImportProgress();
  ImportProgress(const ImportProgress&) = delete;
  ImportProgress& operator=(const ImportProgress&) = delete;

  // The function to hand to the library.
  static ProgressCallback Callback();

  void Report(int percent, unsigned long count);
  // Draws the last report once more (if any came) and ends the line.
  void Finish();

  bool reported() const { return reports_ > 0; }

 private:
  static void ZENTAVOBRIDGE_STDCALL Forward(int percent, unsigned long count);
  void Draw(bool final);

  static ImportProgress* current_;

  OutputStream& out_;
  std::wstring label_;
  uint64_t startTicks_;
  uint64_t lastDrawTicks_ = 0;
  bool drawn_ = false;
  size_t lastWidth_ = 0;
  unsigned long reports_ = 0;
  ProgressSample sample_;
};

}  // namespace zvimport
