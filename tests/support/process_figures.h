#pragma once

// What a process holds, read without help from the process itself: open
// handles, mapped views, committed and reserved memory, threads. A figure
// that grows with every call of the code under test is a leak.

#include <windows.h>

#include <tlhelp32.h>

#include <cstddef>
#include <cstdint>
#include <set>

#include "platform/scoped_resource.h"
#include "support/open_handles.h"

namespace zb_test {

// The base addresses of the views of files and sections mapped now.
inline std::set<uintptr_t> MappedViews() {
  std::set<uintptr_t> views;
  MEMORY_BASIC_INFORMATION region{};
  for (const char* at = nullptr;
       VirtualQuery(at, &region, sizeof region) == sizeof region && region.RegionSize > 0;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State != MEM_FREE && region.Type == MEM_MAPPED &&
        region.BaseAddress == region.AllocationBase) {
      views.insert(reinterpret_cast<uintptr_t>(region.BaseAddress));
    }
  }
  return views;
}

struct ProcessFigures {
  size_t handles = 0;
  // Private memory committed, and all address space in use (reserved or
  // committed, private, mapped or image), in bytes.
  uint64_t commit = 0;
  uint64_t virtualSize = 0;
  size_t threads = 0;
};

inline ProcessFigures ReadProcessFigures() {
  ProcessFigures figures;
  figures.handles = OpenHandles().size();
  MEMORY_BASIC_INFORMATION region{};
  for (const char* at = nullptr;
       VirtualQuery(at, &region, sizeof region) == sizeof region && region.RegionSize > 0;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_FREE) continue;
    figures.virtualSize += region.RegionSize;
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      figures.commit += region.RegionSize;
    }
  }
  // The snapshot reports failure as CreateFile does.
  const zb::ScopedFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (snapshot) {
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
      if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++figures.threads;
    }
  }
  return figures;
}

}  // namespace zb_test
