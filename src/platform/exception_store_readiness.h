#pragma once

// Makes the C++ runtime able to throw once the heap is gone for good.
//
// When malloc fails inside the runtime's exception allocation, the runtime
// takes the exception from an emergency store of its own. That store is
// guarded by a mutex which the thread library builds on its first lock, with
// calloc. Under lasting exhaustion that first lock fails, the runtime throws
// the lock failure, whose allocation reaches the store again, and so on until
// the stack is gone: the host dies instead of getting a result code.
//
// Taking the store once while memory is there builds the mutex; from then on
// a throw needs no heap at all, and an import that runs out of memory unwinds
// and winds the session down like any other failure.

namespace zb {

// Throws and catches one exception from the emergency store, so that its
// mutex exists. Call once, while the library loads (under the loader lock, so
// that no other thread runs the library's code meanwhile). Returns whether
// the store was reached; nothing is thrown out of it either way.
bool PrepareExceptionStore() noexcept;

}  // namespace zb
