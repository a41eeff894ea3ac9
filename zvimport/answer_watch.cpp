/*
 * Runs a thread beside an import that measures the time since the last progress report, prints
 * warnings as the silence grows and, with a time-out, gives the import up. Destroying the object
 * is the sign that the import has returned; it wakes the thread and waits for it. The mutex guards
 * the two flags that the thread shares with its owner. After a time-out the thread first cancels
 * and allows some time to wind down, and ends the program only if that does not help.
 */
#include "answer_watch.h"

#include <windows.h>

#include "interrupt_handler.h"

namespace zvimport {

std::string NoAnswerText(int64_t seconds) {
  return "Zentavo has not answered for " + std::to_string(seconds) +
         " s; it may be showing a dialog: look at its window";
}

// With 200 acknowledged and a total of 500 the middle reads "The company holds the 200 of 500
// request elements that Zentavo acknowledged". An absent count means unknown and is not the same
// as 0; a total of 0 is left out.
std::string GaveUpText(int64_t seconds, const std::optional<int64_t>& acknowledged, int64_t total) {
  std::string text = "Zentavo did not answer for " + std::to_string(seconds) +
                     " s (--answer-timeout); the import was given up. ";
  if (!acknowledged) {
    text += "How many request elements went in is not known";
  } else {
    text += "The company holds the " + std::to_string(*acknowledged);
    if (total > 0) text += " of " + std::to_string(total);
    text += std::string(" request ") + (*acknowledged == 1 ? "element" : "elements") +
            " that Zentavo acknowledged";
    if (*acknowledged > 0 || total > 0) {
      text += ", and may yet take the chunk it was working on (up to 100 more) when it answers";
    }
  }
  return text;
}

// The thread starts within the initializer list. It is declared as the last member, so the mutex,
// the condition and the flags exist before Run touches them.
AnswerWatch::AnswerWatch(OutputStream& err, const ProgressDisplay& progress, Terms terms,
                         CancelImportFunction cancel,
                         std::function<void(const std::string&)> endAtOnce)
    : err_(err),
      progress_(progress),
      terms_(terms),
      cancel_(cancel),
      endAtOnce_(std::move(endAtOnce)),
      thread_([this] { Run(); }) {}

AnswerWatch::~AnswerWatch() {
  {
    // Setting the flag under the mutex keeps the change from falling between the thread's check
    // and its wait, where the wake-up would be lost.
    const std::lock_guard<std::mutex> lock(mutex_);
    returned_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool AnswerWatch::timedOut() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return timedOut_;
}

std::string AnswerWatch::TimeoutText() const {
  const auto seconds =
      terms_.timeout ? std::chrono::duration_cast<std::chrono::seconds>(*terms_.timeout).count()
                     : 0;
  return GaveUpText(seconds, progress_.submitted(), progress_.total());
}

void AnswerWatch::Run() {
  using std::chrono::milliseconds;
  // The next warning is due this long after the last answer.
  milliseconds nextWarning = terms_.firstWarning;
  uint64_t answeredAt = progress_.lastReportTicks();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    const uint64_t last = progress_.lastReportTicks();
    // A new report restarts the silence and brings back the first warning's delay.
    if (last != answeredAt) {
      answeredAt = last;
      nextWarning = terms_.firstWarning;
    }
    const milliseconds silent(static_cast<int64_t>(GetTickCount64() - answeredAt));
    // Tested before the warning, so no warning is printed in the round that gives up.
    if (terms_.timeout && silent >= *terms_.timeout) break;
    if (silent >= nextWarning) {
      const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(silent).count();
      err_.WriteUtf8((err_.IsConsole() ? "\n" : "") + NoAnswerText(seconds) + "\n");
      // Counted from the moment of this warning: one printed at 30.2 s puts the next at 60.2 s
      // with the default interval.
      nextWarning = silent + terms_.repeat;
    }
    milliseconds wait = nextWarning - silent;
    // Both differences are above zero here. With a time-out of 45 s and 44.5 s of silence, the
    // wait shrinks to 0.5 s although the next warning is further off.
    if (terms_.timeout) wait = std::min(wait, *terms_.timeout - silent);
    // Answers come without a signal: look again at least each second.
    wait = std::min(wait, milliseconds(1000));
    // The mutex is released while waiting, which lets the destructor set the flag.
    if (changed_.wait_for(lock, wait, [this] { return returned_; })) return;
  }

  timedOut_ = true;
  if (cancel_) cancel_();
  if (cancel_ && SystemCancelsCallsInFlight()) {
    // The cancel ends the call in flight, and each later one: the import
    // winds down and returns, unless Zentavo hangs the wind-down too.
    const auto deadline = std::chrono::steady_clock::now() + terms_.windDown;
    // Repeats the cancel about once a second until the import has returned or the wind-down time
    // is used up.
    while (!changed_.wait_for(lock, milliseconds(1000), [this] { return returned_; })) {
      if (std::chrono::steady_clock::now() >= deadline) break;
      cancel_();
    }
    if (returned_) return;
  }
  // Unlocked first because endAtOnce_ does not return, and timedOut() would otherwise block on the
  // mutex.
  lock.unlock();
  endAtOnce_(TimeoutText() +
             "; its session stays open in Zentavo until Zentavo answers or is closed");
}

}  // namespace zvimport
