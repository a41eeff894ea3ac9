#pragma once

namespace zb {

// The lowest SDK version a host accepts, most significant component first.
// The components are signed 16-bit numbers, as the product reports them.
struct RequiredVersion {
  short first;
  short second;
  short third;
};

}  // namespace zb
