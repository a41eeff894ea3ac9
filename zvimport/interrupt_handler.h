#pragma once

// Ctrl+C and Ctrl+Break, at every phase of a command.
//
// While the document is checked nothing has reached Zentavo, so the first
// Ctrl+C ends zvimport at once with exit status 130. During the import the
// first Ctrl+C asks the library to stop (CancelImport): the import ends
// before its next chunk, closes its session and disconnects, and the command
// then ends with 130 and the counts. A second Ctrl+C does not wait for that:
// it says how far the import came and ends the process on the console's own
// thread, while the import may still run.

#include <windows.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "ZentavoBridge.h"
#include "import_progress.h"

namespace zvimport {

class InterruptHandler {
 public:
  // |json|: also print the one JSON object on stdout when ending at once;
  // |beforeExit| runs last before such an end, on the handler's thread (it
  // must be safe there), for what must not outlive the process.
  InterruptHandler(bool json, std::function<void()> beforeExit);
  ~InterruptHandler();
  InterruptHandler(const InterruptHandler&) = delete;
  InterruptHandler& operator=(const InterruptHandler&) = delete;

  // From here on the import runs: |progress| tells the counts, |cancel|
  // stops it (null for a DLL without CancelImport: a Ctrl+C then ends the
  // process at once, as during the check).
  void EnterImport(const ProgressDisplay& progress, CancelImportFunction cancel);

  // Whether a Ctrl+C asked the import to stop.
  bool interrupted() const { return interrupted_; }

  // What ends the process at once, from any thread: |cause| and |nextStep|
  // on stderr (and the JSON object with the counts), |beforeExit|, then the
  // end with |exitCode|.
  [[noreturn]] void EndAtOnce(const std::string& cause, int exitCode,
                              const std::string& nextStep = kRestartStep) const;

  // What to do after an import that stopped midway.
  static constexpr char kRestartStep[] =
      "make a new company file and import the whole document into it";

 private:
  static BOOL WINAPI OnControl(DWORD event);

  bool json_;
  std::function<void()> beforeExit_;
  std::atomic<const ProgressDisplay*> progress_{nullptr};
  std::atomic<CancelImportFunction> cancel_{nullptr};
  std::atomic<bool> interrupted_{false};
};

// What the handler says: "interrupted after 1200 of 4000 request elements
// had been submitted; the company keeps them".
std::string InterruptedText(const std::optional<int64_t>& submitted, int64_t total);

// Whether the system can end a Zentavo call that is in flight when an import
// is cancelled. Wine cannot: there the import stops only once Zentavo
// answers.
bool SystemCancelsCallsInFlight();

}  // namespace zvimport
