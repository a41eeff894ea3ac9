#pragma once

// Ctrl+C and Ctrl+Break during an import. The library cannot be stopped
// midway, so the process ends: the handler says how many request elements
// had been submitted (the company keeps them) and ends zvimport with exit
// status 130, on the console's own thread, while the import still runs.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "import_progress.h"

namespace zvimport {

class InterruptHandler {
 public:
  // |progress| tells the count; |json|: also print the one JSON object on
  // stdout; |beforeExit| runs last, on the handler's thread (it must be safe
  // there), for what must not outlive the process.
  InterruptHandler(const ProgressDisplay& progress, bool json, std::function<void()> beforeExit);
  ~InterruptHandler();
  InterruptHandler(const InterruptHandler&) = delete;
  InterruptHandler& operator=(const InterruptHandler&) = delete;

 private:
  static BOOL WINAPI OnControl(DWORD event);

  const ProgressDisplay& progress_;
  bool json_;
  std::function<void()> beforeExit_;
};

// What the handler says: "interrupted after 1200 of 4000 request elements
// had been submitted; the company keeps them".
std::string InterruptedText(const std::optional<int64_t>& submitted, int64_t total);

}  // namespace zvimport
