#pragma once

// The handles this process has open right now. Wine's GetProcessHandleCount
// always answers 0, so every small handle value is probed instead; a leak
// shows as a value open after a call that was not open before it.

#include <windows.h>

#include <cstdint>
#include <set>

namespace zb_test {

inline std::set<uintptr_t> OpenHandles() {
  std::set<uintptr_t> open;
  for (uintptr_t value = 4; value < 0x10000; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) open.insert(value);
  }
  return open;
}

}  // namespace zb_test
