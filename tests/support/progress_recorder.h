#pragma once

// Records what an import reports to its ProgressCallback. The callback has no
// context of its own, so one recorder at a time is the current one, from its
// making to its end.

#include <gtest/gtest.h>

#include <vector>

#include "ZentavoBridge.h"

namespace zb_test {

struct ProgressCall {
  int percent;
  unsigned long count;
};

class ProgressRecorder {
 public:
  ProgressRecorder() {
    EXPECT_EQ(Current(), nullptr) << "two progress recorders at once";
    Current() = this;
  }
  ProgressRecorder(const ProgressRecorder&) = delete;
  ProgressRecorder& operator=(const ProgressRecorder&) = delete;
  ~ProgressRecorder() { Current() = nullptr; }

  // The callback to hand to an import; it records into this recorder.
  static ProgressCallback callback() { return &Record; }

  const std::vector<ProgressCall>& calls() const { return calls_; }
  // The counts alone, in order.
  std::vector<unsigned long> counts() const {
    std::vector<unsigned long> counts;
    for (const ProgressCall& call : calls_) counts.push_back(call.count);
    return counts;
  }
  void clear() { calls_.clear(); }

 private:
  static ProgressRecorder*& Current() {
    static ProgressRecorder* current = nullptr;
    return current;
  }
  static void __stdcall Record(int percent, unsigned long count) {
    // A call with no recorder alive is a fault of the code under test.
    ASSERT_NE(Current(), nullptr) << "progress reported with no recorder alive";
    Current()->calls_.push_back({percent, count});
  }

  std::vector<ProgressCall> calls_;
};

}  // namespace zb_test
