#pragma once

// Test names for the rows of a case table: GoogleTest accepts only letters,
// digits and underscores in a parameter's name, and a row's name is a phrase.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zb_test {

// |description| with every character but an ASCII letter or digit made an
// underscore. ASCII alone, whatever the thread's locale says is a letter.
inline std::string TestNameOf(std::string_view description) {
  std::string name(description);
  for (char& c : name) {
    const bool letterOrDigit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) c = '_';
  }
  return name;
}

// The last argument of INSTANTIATE_TEST_SUITE_P for a table whose rows have a
// |name|.
struct RowName {
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return TestNameOf(info.param.name);
  }
};

}  // namespace zb_test
