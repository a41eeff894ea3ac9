#pragma once

// Narrow text to a new BSTR that the caller frees, for text that goes to the
// product. Failures raise zb::NarrowFailure. Part of the library's conversion
// toolkit, kept whole although the library calls only the code page form.

// oleauto.h needs the definitions of windows.h first.
#include <windows.h>

#include <oleauto.h>

namespace zb {

// Converts in the system ANSI code page. Null input, or input that cannot be
// measured, gives null; empty input gives an empty BSTR, not null.
[[nodiscard]] BSTR NarrowToBstr(const char* text);

// The same with |codePage|. For CP_UTF8 invalid input is refused rather than
// replaced, so text that arrived as UTF-8 either reaches the product intact
// or not at all.
[[nodiscard]] BSTR NarrowToBstrInCodePage(const char* text, UINT codePage);

}  // namespace zb
