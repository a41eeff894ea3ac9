#pragma once

// BSTR and VARIANT holders for the simulator's own use.

#include <oleauto.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/scoped_resource.h"

namespace zsim {

struct BstrTraits {
  using Handle = BSTR;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle text) noexcept { SysFreeString(text); }
};
using Bstr = zb::ScopedResource<BstrTraits>;

// A copy of |text| in a new BSTR; null only when out of memory.
inline BSTR AllocBstr(std::wstring_view text) {
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// The whole of a BSTR (embedded NULs included); empty for null.
inline std::wstring BstrText(BSTR text) {
  return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// As BstrText, but tells a null BSTR from an empty one.
inline std::optional<std::wstring> BstrArgument(BSTR text) {
  if (!text) return std::nullopt;
  return BstrText(text);
}

class ScopedVariant {
 public:
  ScopedVariant() noexcept { VariantInit(&value_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  ~ScopedVariant() { VariantClear(&value_); }
  VARIANT* get() noexcept { return &value_; }
  const VARIANT& value() const noexcept { return value_; }

 private:
  VARIANT value_;
};

}  // namespace zsim
