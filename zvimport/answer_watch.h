#pragma once

// Tells the user when Zentavo stops answering during an import. The library
// waits on each Zentavo call for as long as it takes, and a product that
// shows a modal dialog, or whose process is stopped, never answers; an
// answer is seen as the library's progress report after each chunk.
//
// After 30 s without one, a line on stderr says so, and says it again every
// 30 s with the time so far. With a time-out, once Zentavo has not answered
// for that long the import is cancelled; where the system cannot end the
// call in flight, or the wind-down does not end within a few seconds,
// zvimport ends at once with its own exit status.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ZentavoBridge.h"
#include "console_output.h"
#include "import_progress.h"

namespace zvimport {

class AnswerWatch {
 public:
  struct Terms {
    std::chrono::milliseconds firstWarning{30000};
    std::chrono::milliseconds repeat{30000};
    // None: wait for ever.
    std::optional<std::chrono::milliseconds> timeout;
    // How long a cancelled import may take to wind down before zvimport
    // ends without it.
    std::chrono::milliseconds windDown{5000};
  };

  // Watches |progress| (its last report) until destroyed. On a time-out,
  // |cancel| (may be null) stops the import, and |endAtOnce| is called with
  // the cause when zvimport cannot wait for the import to return; it does
  // not return.
  AnswerWatch(OutputStream& err, const ProgressDisplay& progress, Terms terms,
              CancelImportFunction cancel, std::function<void(const std::string&)> endAtOnce);
  // Stops watching: the import has returned.
  ~AnswerWatch();
  AnswerWatch(const AnswerWatch&) = delete;
  AnswerWatch& operator=(const AnswerWatch&) = delete;

  // Whether the time-out came and cancelled the import.
  bool timedOut() const;
  // The cause to tell after a time-out.
  std::string TimeoutText() const;

 private:
  void Run();

  OutputStream& err_;
  const ProgressDisplay& progress_;
  Terms terms_;
  CancelImportFunction cancel_;
  std::function<void(const std::string&)> endAtOnce_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool returned_ = false;
  bool timedOut_ = false;
  std::thread thread_;
};

// "Zentavo has not answered for 30 s; it may be showing a dialog: look at
// its window".
std::string NoAnswerText(int64_t seconds);

// What a time-out after |seconds| leaves: what the company holds, as far as
// the reports tell.
std::string GaveUpText(int64_t seconds, const std::optional<int64_t>& acknowledged, int64_t total);

}  // namespace zvimport
