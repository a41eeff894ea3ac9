#pragma once

// The handles this process has open right now. Wine's GetProcessHandleCount
// always answers 0, so they are read from the system's list of every
// process's handles, or, where that list cannot be had, by probing every
// small handle value; a leak shows as a value open after a call that was not
// open before it.

#include <windows.h>

#include <cstdint>
#include <set>
#include <vector>

namespace zb_test {

namespace detail {

// The system's handle list, as NtQuerySystemInformation gives it.
struct SystemHandleEntry {
  ULONG ownerProcess;
  BYTE objectType;
  BYTE flags;
  USHORT value;
  PVOID object;
  ACCESS_MASK access;
};
struct SystemHandleList {
  ULONG count;
  SystemHandleEntry entries[1];
};

inline bool ReadSystemHandleList(std::set<uintptr_t>& open) {
  using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
  constexpr int kSystemHandleInformation = 16;
  constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004L);
  const auto query = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return false;
  std::vector<unsigned char> buffer(1 << 16);
  LONG status = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    ULONG needed = 0;
    status =
        query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status != kInfoLengthMismatch) break;
    buffer.resize(buffer.size() * 4 > needed ? buffer.size() * 4 : needed + 4096);
  }
  if (status < 0) return false;
  const auto* list = reinterpret_cast<const SystemHandleList*>(buffer.data());
  for (ULONG i = 0; i < list->count; ++i) {
    if (list->entries[i].ownerProcess == GetCurrentProcessId()) open.insert(list->entries[i].value);
  }
  return true;
}

}  // namespace detail

inline std::set<uintptr_t> OpenHandles() {
  std::set<uintptr_t> open;
  if (detail::ReadSystemHandleList(open) && !open.empty()) return open;
  open.clear();
  for (uintptr_t value = 4; value < 0x10000; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) open.insert(value);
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
