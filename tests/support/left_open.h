#pragma once

// What a piece of work left open in this process: handles, mapped views and
// blocks of the COM task allocator (strings) that were not there before it.

#include <cstdint>
#include <set>

#include "support/allocation_faults.h"
#include "support/open_handles.h"
#include "support/process_figures.h"

namespace zb_test {

struct LeftOpen {
  std::set<uintptr_t> handles;
  std::set<uintptr_t> views;
  long taskBlocks = 0;

  bool nothing() const { return handles.empty() && views.empty() && taskBlocks == 0; }
};

// Runs |work| (which frees what it was handed) and tells what it left open.
// Some first failures make the system set up what it then keeps for good (a
// channel to a service, the mutex of the debug output); a leak opens again on
// every run. So a run that left something open is run once more, and the
// second run's account is the one given: |work| must be repeatable.
template <typename Work>
LeftOpen RunAndSeeWhatIsLeftOpen(Work&& work) {
  LeftOpen left;
  for (int run = 0; run < 2; ++run) {
    const auto handles = OpenHandles();
    const auto views = MappedViews();
    const long blocks = static_cast<long>(AllocationFaults::Instance().live_task_blocks());
    work();
    left.handles = Added(handles, OpenHandles());
    left.views = Added(views, MappedViews());
    left.taskBlocks = static_cast<long>(AllocationFaults::Instance().live_task_blocks()) - blocks;
    if (left.nothing()) break;
  }
  return left;
}

}  // namespace zb_test
