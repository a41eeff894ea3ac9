#pragma once

// The exception of the template-library layer: an HRESULT and nothing else.
// Not a std::exception, so the export boundary can tell it apart from both
// the standard exceptions and the unknown ones.

#include <windows.h>

namespace zb {

class AtlException {
 public:
  explicit AtlException(HRESULT hr) noexcept : hr_(hr) {}

  HRESULT hr() const noexcept { return hr_; }

 private:
  HRESULT hr_;
};

}  // namespace zb
