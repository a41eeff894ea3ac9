#pragma once

// Switches the calling thread's locale, and with it CP_THREAD_ACP, for the
// holder's lifetime.

#include <windows.h>

namespace zb_test {

class ThreadLocale {
 public:
  explicit ThreadLocale(LCID locale) : previous_(GetThreadLocale()) { SetThreadLocale(locale); }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;
  ~ThreadLocale() { SetThreadLocale(previous_); }

 private:
  LCID previous_;
};

}  // namespace zb_test
