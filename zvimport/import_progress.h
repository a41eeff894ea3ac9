#pragma once

// Shows the progress that ExportFileToDesktop reports, on stderr. On a
// console one line is redrawn in place; anywhere else a plain line is
// written every few seconds, so a log stays short. The library calls back on
// the import's own thread and waits for the call, so a report that comes too
// soon after the last one is only remembered, not drawn.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ZentavoBridge.h"
#include "console_output.h"
#include "progress_text.h"

namespace zvimport {

class ProgressDisplay {
 public:
  // Starts the clock. While it lives, Callback() reports to it; one at a
  // time. |out| null: nothing is drawn, the reports are only counted.
  // |total|: the request elements the check counted, 0 when unknown.
  ProgressDisplay(OutputStream* out, std::wstring label, int64_t total);
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // The function to hand to the library.
  static ProgressCallback Callback();

  void Report(int percent, unsigned long count);
  // Draws the last report once more (if any came) and ends the line; an
  // import that |succeeded| has submitted every element.
  void Finish(bool succeeded);

  // Request elements submitted so far; nothing until the first report.
  // Safe to read from any thread.
  std::optional<int64_t> submitted() const;
  int64_t total() const { return sample_.total; }
  // When the last report came (GetTickCount64), or the clock started when
  // none did: the last time Zentavo was seen to answer. Safe to read from
  // any thread.
  uint64_t lastReportTicks() const { return lastReportTicks_; }

 private:
  static void ZENTAVOBRIDGE_STDCALL Forward(int percent, unsigned long count);
  void Draw(bool final);

  static std::atomic<ProgressDisplay*> current_;

  OutputStream* out_;
  std::wstring label_;
  uint64_t startTicks_;
  uint64_t lastDrawTicks_ = 0;
  bool drawn_ = false;
  size_t lastWidth_ = 0;
  ProgressSample sample_;
  std::atomic<int64_t> submitted_{-1};
  std::atomic<uint64_t> lastReportTicks_;
};

// Shows that the check of a large document is under way: after a second,
// one line on stderr with the document's size and the time so far, redrawn
// in place on a console each second, written anew every few seconds
// anywhere else. A check that ends sooner shows nothing.
class CheckProgress {
 public:
  // |out| null: shows nothing.
  CheckProgress(OutputStream* out, std::wstring name, int64_t size);
  // Stops showing, and ends the line when one was drawn.
  ~CheckProgress();
  CheckProgress(const CheckProgress&) = delete;
  CheckProgress& operator=(const CheckProgress&) = delete;

 private:
  void Run();

  OutputStream* out_;
  std::wstring name_;
  int64_t size_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zvimport
