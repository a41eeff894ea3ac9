#pragma once

// The failures that travel inside the library. Each kind reaches the export
// boundary unchanged and ends in a result code there; their texts never leave
// the library.

#include <cstdint>
#include <optional>
#include <string>

namespace zb {

// A fixed narrow text. The text is static storage and is never freed.
// Failures about a damaged request document also tell the byte offset, from
// the start of the data the chunker read, at which the damage was found.
struct NarrowMessage {
  const char* text;
  std::optional<int64_t> offset;
};

// A wide text that begins "Internal error: ", built from what the product
// reported about a refused submission.
struct WideMessage {
  std::wstring text;
};

}  // namespace zb
