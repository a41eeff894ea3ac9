#pragma once

// A lock, and a condition for threads of one process to wait on under it.
// On Windows they are the system's slim lock and condition variable, which
// wait and wake inside the process; the C++ library's own are built there
// on kernel events and semaphores, and make every hand-over between threads
// a call into the system, which costs more than verifying a small chunk.

#include <condition_variable>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zvimport {

#ifdef _WIN32

// Takes std::lock_guard and std::unique_lock as std::mutex does.
class ThreadLock {
 public:
  ThreadLock() = default;
  ThreadLock(const ThreadLock&) = delete;
  ThreadLock& operator=(const ThreadLock&) = delete;

  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }
  SRWLOCK* native() { return &lock_; }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

class ThreadCondition {
 public:
  ThreadCondition() = default;
  ThreadCondition(const ThreadCondition&) = delete;
  ThreadCondition& operator=(const ThreadCondition&) = delete;

  // Waits under |held| until |ready| holds, as std::condition_variable's
  // wait with a predicate does.
  template <typename Ready>
  void wait(std::unique_lock<ThreadLock>& held, Ready ready) {
    while (!ready()) SleepConditionVariableSRW(&condition_, held.mutex()->native(), INFINITE, 0);
  }
  void notify_one() { WakeConditionVariable(&condition_); }
  void notify_all() { WakeAllConditionVariable(&condition_); }

 private:
  CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

#else

using ThreadLock = std::mutex;
using ThreadCondition = std::condition_variable;

#endif

}  // namespace zvimport
