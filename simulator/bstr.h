#pragma once

// BSTR and VARIANT helpers for the simulator's own use. The BSTR holder is
// the library's own OwnedBstr.

#include <oleauto.h>

#include <optional>
#include <string>

#include "text/owned_bstr.h"

namespace zsim {

// As zb::BstrText, but tells a null BSTR from an empty one.
inline std::optional<std::wstring> BstrArgument(BSTR text) {
  if (!text) return std::nullopt;
  return zb::BstrText(text);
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
