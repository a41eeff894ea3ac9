#pragma once

// The failures that travel inside the library. Each kind reaches the export
// boundary unchanged and ends in a result code there; their texts never leave
// the library.

#include <string>

namespace zb {

// A fixed narrow text. The text is static storage and is never freed.
struct NarrowMessage {
  const char* text;
};

// A wide text that begins "Internal error: ", built from what the product
// reported about a refused submission.
struct WideMessage {
  std::wstring text;
};

}  // namespace zb
