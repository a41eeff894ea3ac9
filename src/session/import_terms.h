#pragma once

#include "session/required_version.h"

namespace zb {

// What the host sets for an import apart from its document: the lowest SDK
// version it accepts, and the two texts that go unchanged to Connect (null
// arrives there as a null BSTR).
struct ImportTerms {
  RequiredVersion required;
  const wchar_t* connectText1;
  const wchar_t* connectText2;
};

}  // namespace zb
