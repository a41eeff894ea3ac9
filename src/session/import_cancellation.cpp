#include "session/import_cancellation.h"

#include <objbase.h>

#include "platform/failures.h"

namespace zb {

namespace {

// A slim lock needs no making, so it is there before the first import and
// costs no memory; the list runs through the registered imports themselves.
SRWLOCK g_lock = SRWLOCK_INIT;
CancellableImport* g_first = nullptr;

// Holds |g_lock| for its scope: shared to read the list, exclusive to change
// it or the marks.
template <bool kExclusive>
class ListLock {
 public:
  ListLock() noexcept {
    if (kExclusive) {
      AcquireSRWLockExclusive(&g_lock);
    } else {
      AcquireSRWLockShared(&g_lock);
    }
  }
  ~ListLock() {
    if (kExclusive) {
      ReleaseSRWLockExclusive(&g_lock);
    } else {
      ReleaseSRWLockShared(&g_lock);
    }
  }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
};
using ExclusiveLock = ListLock<true>;
using SharedLock = ListLock<false>;

// Wine (8 and earlier at least) accepts CoEnableCallCancellation but leaves
// CoCancelCall unimplemented: calling it ends the process. There a call in
// flight runs to its end, and the import stops at its next check.
bool SystemCancelsCalls() noexcept {
  static volatile LONG known = 0;  // 0 not yet asked, 1 yes, 2 no
  LONG answer = InterlockedCompareExchange(&known, 0, 0);
  if (answer == 0) {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    answer = ntdll && GetProcAddress(ntdll, "wine_get_version") ? 2 : 1;
    InterlockedExchange(&known, answer);
  }
  return answer == 1;
}

}  // namespace

CancellableImport::CancellableImport() noexcept : thread_(GetCurrentThreadId()) {
  // Where the system has no call cancellation, an import still stops at its
  // next check; only a call in flight runs to its end.
  callsCancellable_ = SystemCancelsCalls() && SUCCEEDED(CoEnableCallCancellation(nullptr));
  const ExclusiveLock lock;
  next_ = g_first;
  if (g_first) g_first->previous_ = this;
  g_first = this;
}

CancellableImport::~CancellableImport() {
  {
    const ExclusiveLock lock;
    if (previous_) {
      previous_->next_ = next_;
    } else {
      g_first = next_;
    }
    if (next_) next_->previous_ = previous_;
  }
  if (callsCancellable_) CoDisableCallCancellation(nullptr);
}

int CancelRunningImports() noexcept {
  const ExclusiveLock lock;
  int marked = 0;
  for (CancellableImport* import = g_first; import; import = import->next_) {
    InterlockedExchange(&import->cancelled_, 1);
    // No wait: the cancelled call returns at once, and a thread that is not
    // in a call has nothing to cancel.
    if (import->callsCancellable_) CoCancelCall(import->thread_, 0);
    ++marked;
  }
  return marked;
}

// The innermost import that |thread| registered; null when none. Read under
// the shared lock: only its own thread removes an import from the list.
CancellableImport* FindImportOf(DWORD thread) noexcept {
  const SharedLock lock;
  for (CancellableImport* import = g_first; import; import = import->next_) {
    if (import->thread_ == thread) return import;
  }
  return nullptr;
}

bool IsCancellable() noexcept { return FindImportOf(GetCurrentThreadId()) != nullptr; }

void StopIfCancelled() {
  CancellableImport* import = FindImportOf(GetCurrentThreadId());
  // The import is the calling thread's own, so it stays registered while it
  // is read here; the mark is only ever set.
  if (import && InterlockedCompareExchange(&import->cancelled_, 0, 0) != 0) {
    throw ImportCancelled{};
  }
}

}  // namespace zb
