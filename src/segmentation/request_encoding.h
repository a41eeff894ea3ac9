#pragma once

// Tells how a request document's bytes are encoded, so that the import can
// decode a UTF-8 file as UTF-8 instead of in the ANSI code page.

#include <cstdint>

namespace zb {

enum class RequestEncoding { Ansi, Utf8 };

struct RequestEncodingInfo {
  RequestEncoding encoding;
  // Bytes of the byte order mark at the start; they belong to no chunk.
  int32_t markLength;
};

// UTF-8 when the data starts with the byte order mark EF BB BF, or with an
// XML declaration whose encoding is "UTF-8" in any letter case; ANSI
// otherwise. Reads no more than |size| bytes of |data|.
RequestEncodingInfo DetectRequestEncoding(const char* data, int32_t size);

}  // namespace zb
