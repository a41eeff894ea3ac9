#pragma once

// Stopping a running import from another thread. Each import registers
// itself for as long as it talks to the product; a cancel marks every
// registered import, and each stops at its next check, before its next
// chunk or product call, by raising ImportCancelled, so that its wind-down
// runs as for any other failure.
//
// A product call that is in flight when the cancel comes is cancelled too
// where COM allows it: the import's thread accepts call cancellation while
// it is registered, and the cancel asks COM to end the outstanding call on
// that thread. An in-process product's calls cannot be cancelled; they
// return before the next check.
//
// Nothing here allocates: an import must be able to register, and a host to
// cancel, when memory has run out.

#include <windows.h>

namespace zb {

class CancellableImport {
 public:
  // Registers the calling thread's import. COM must be initialised on the
  // thread.
  CancellableImport() noexcept;
  ~CancellableImport();
  CancellableImport(const CancellableImport&) = delete;
  CancellableImport& operator=(const CancellableImport&) = delete;

 private:
  friend int CancelRunningImports() noexcept;
  friend void StopIfCancelled();
  friend CancellableImport* FindImportOf(DWORD thread) noexcept;

  DWORD thread_;
  bool callsCancellable_ = false;
  volatile LONG cancelled_ = 0;
  CancellableImport* previous_ = nullptr;
  CancellableImport* next_ = nullptr;
};

// Marks every import registered now as cancelled and cancels the product
// call each may be waiting on. Returns how many it marked. An import that
// registers later is not affected. Any thread may call it, as often as it
// likes: a call during the wind-down cancels the product call that the
// wind-down waits on.
int CancelRunningImports() noexcept;

// Whether the calling thread runs a registered import.
bool IsCancellable() noexcept;

// Raises ImportCancelled when the calling thread's import has been
// cancelled; returns otherwise (also when the thread runs no registered
// import).
void StopIfCancelled();

}  // namespace zb
