#pragma once

// The rule that makes a chosen path name a company file.

#include <cstddef>

namespace zb {

inline constexpr wchar_t kCompanyFileExtension[] = L".zvw";

// Appends ".zvw" to |path| unless it already ends in it (in any case) and is
// longer than the extension alone; so "a.ZVW" stays, while "a", "a.txt" and
// ".zvw" itself get it. False, with |path| unchanged, when the buffer of
// |capacity| wide characters (terminator included) has no room for it.
bool EnsureCompanyFileExtension(wchar_t* path, std::size_t capacity) noexcept;

}  // namespace zb
