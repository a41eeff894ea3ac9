#pragma once

// Makes every non-throwing operator new of this test program answer null while
// a FailNothrowNew lives, so the library's out-of-memory paths can be walked.
// Throwing new, which the test framework uses, is left alone.

namespace zb::testing {

class FailNothrowNew {
 public:
  FailNothrowNew();
  FailNothrowNew(const FailNothrowNew&) = delete;
  FailNothrowNew& operator=(const FailNothrowNew&) = delete;
  ~FailNothrowNew();
};

}  // namespace zb::testing
