#pragma once

// The handles this process has open right now. Wine's GetProcessHandleCount
// always answers 0, so every small handle value is probed; a leak shows as a
// value open after a call that was not open before it. The system's list of
// every process's handles would be faster, but hangs of the prefix's server
// under parallel test runs came with reading it, so it is left alone.

#include <windows.h>

#include <cstdint>
#include <set>

namespace zb_test {

inline std::set<uintptr_t> OpenHandles() {
  // Handle values are given out lowest free first, so a new one lands in or
  // right behind the open ones: the probe stops once a long run of values
  // past the highest open one is closed, rather than asking about every
  // value up to the table's end (each probe is a call to the server).
  constexpr uintptr_t kClosedRunToStop = 1024;
  std::set<uintptr_t> open;
  uintptr_t highest = 0;
  for (uintptr_t value = 4; value < 0x10000 && value <= highest + kClosedRunToStop * 4;
       value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      open.insert(value);
      highest = value;
    }
  }
  return open;
}

// The values in |after| that are not in |before|, for a message that names
// what leaked.
inline std::set<uintptr_t> Added(const std::set<uintptr_t>& before,
                                 const std::set<uintptr_t>& after) {
  std::set<uintptr_t> added;
  for (const uintptr_t value : after) {
    if (!before.count(value)) added.insert(value);
  }
  return added;
}

}  // namespace zb_test
