#pragma once

// Fails a chosen allocation of the code under test, to walk its
// out-of-memory paths: the Nth allocation that the armed thread makes,
// counting malloc (and so operator new, which the runtime builds on it) and
// the COM task allocator, through which every BSTR is made, together.
//
// The test program is linked with malloc, calloc and realloc wrapped
// (zb_use_allocation_faults in CMake); a DLL's own C++ heap is seen only once
// FailHeapOf has bound the DLL's heap imports to the same count, the BSTRs
// it makes always are. Set OANOCACHE=1 for the program: freed strings are
// otherwise cached, and a string from the cache is made without an
// allocation.
//
// The task allocator's blocks that are alive are kept as well, so that a
// test can see a BSTR that was left behind.

#include <windows.h>

#include <cstddef>

namespace zb_test {

class AllocationFaults {
 public:
  // The one instance. It registers its task-allocator spy on first use and
  // stays registered for the life of the program, since COM may call the spy
  // for as long as a block it saw is alive.
  static AllocationFaults& Instance();

  bool registered() const { return registered_; }

  // What an armed thread's allocations that count are: all of them, or only
  // those of the task allocator (a BSTR's, say), while the rest go through.
  enum class Counting { Everything, TaskAllocatorOnly };

  // From now on counts the calling thread's allocations and fails the
  // |failAt|th (from 1; 0 fails none) and, with |failingOn|, every one after
  // it. Allocations made while |spared| answers true (the product's own, say)
  // are neither counted nor failed.
  void Arm(unsigned failAt, bool failingOn = false, int (*spared)() = nullptr,
           Counting counting = Counting::Everything);
  // Counts and fails nothing any more; the figures stay readable.
  void Disarm();

  // Binds the C runtime heap functions that |module| imports (malloc, calloc,
  // realloc, _strdup) to the count, so that an armed thread's allocations in
  // that module, its linked-in C++ runtime and thread library included, can
  // fail too. Stays bound while the module is loaded. False when the module
  // imports none of them.
  bool FailHeapOf(HMODULE module);

  // Allocations counted since Arm, and how many of them were failed.
  unsigned counted() const { return counted_; }
  unsigned failures() const { return failures_; }

  // Blocks of the task allocator alive now, whoever made them. Read it while
  // no other thread allocates.
  size_t live_task_blocks() const;

  // For the allocator hooks: whether this allocation, of the task allocator
  // or of the C heap, is to fail.
  bool TakeAllocation(bool taskAllocator);

 private:
  AllocationFaults();

  bool registered_ = false;
  volatile DWORD armedThread_ = 0;
  unsigned failAt_ = 0;
  bool failingOn_ = false;
  int (*spared_)() = nullptr;
  Counting counting_ = Counting::Everything;
  unsigned counted_ = 0;
  unsigned failures_ = 0;
};

}  // namespace zb_test
