#pragma once

// The host's wide text in the tests of the portable core, where a code unit
// is char16_t natively and wchar_t on Windows: written as u"" literals.

#include <string>
#include <string_view>

#include "segmentation/utf16_to_utf8.h"

namespace zb_test {

using WideText = std::basic_string<zb::Utf16Unit>;

inline WideText Wide(std::u16string_view units) {
  WideText text;
  for (const char16_t unit : units) text.push_back(static_cast<zb::Utf16Unit>(unit));
  return text;
}

}  // namespace zb_test
