// How a request file's bytes are read: the encoding that its mark or its
// declaration names, the mark left out of every chunk, and each chunk decoded
// as the product receives it. A chunk in UTF-8 reaches the product exactly as
// its bytes say or not at all: ill-formed UTF-8 is refused, never replaced.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failures.h"
#include "segmentation/request_encoding.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"
#include "text/narrow_to_bstr.h"
#include "text/owned_bstr.h"
#include "text_oracle.h"

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";
// Host contract text, misspelling included.
constexpr char kUnconvertible[] = "Interal error: Unable to convert input.";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view lowerWord) {
  for (size_t at = 0; at + lowerWord.size() <= text.size(); ++at) {
    size_t k = 0;
    while (k < lowerWord.size()) {
      char c = text[at + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != lowerWord[k]) break;
      ++k;
    }
    if (k == lowerWord.size()) return true;
  }
  return false;
}

void CheckDetection(std::string_view input, const zb::RequestEncodingInfo& found) {
  const bool marked = input.substr(0, kMark.size()) == kMark;
  REQUIRE(found.markLength == (marked ? 3 : 0));
  if (marked) REQUIRE(found.encoding == zb::RequestEncoding::Utf8);
  if (found.encoding == zb::RequestEncoding::Utf8 && !marked) {
    // Only a declaration that names the encoding says UTF-8.
    REQUIRE(input.size() > 5 && input.substr(0, 5) == "<?xml" && IsBlank(input[5]));
    REQUIRE(input.find("encoding") != std::string_view::npos);
    REQUIRE(ContainsIgnoringAsciiCase(input, "utf-8"));
    // The declaration decided; what follows it cannot undo that.
    const std::string longer = std::string(input) + "\"'?>x";
    REQUIRE(
        zb::DetectRequestEncoding(longer.data(), static_cast<int32_t>(longer.size())).encoding ==
        zb::RequestEncoding::Utf8);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const zb::RequestEncodingInfo encoding =
      zb::DetectRequestEncoding(input.data(), static_cast<int32_t>(size));
  CheckDetection(input, encoding);
  const bool utf8 = encoding.encoding == zb::RequestEncoding::Utf8;
  const UINT codePage = utf8 ? CP_UTF8 : CP_ACP;

  zb::XmlBufferChunkerInput source(input.data(), static_cast<int32_t>(size));
  source.Skip(encoding.markLength);
  zb::XmlChunker chunker(source);
  try {
    chunker.ReadHeader();
  } catch (const zb::NarrowFailure&) {
    return 0;
  }
  // The mark opens no chunk: the header begins after it.
  REQUIRE(input.substr(static_cast<size_t>(encoding.markLength), chunker.header().size()) ==
          chunker.header());

  while (true) {
    std::optional<zb::RequestChunk> chunk;
    try {
      chunk = chunker.GetNextChunk();
    } catch (const zb::NarrowFailure&) {
      break;
    }
    if (!chunk) break;
    // The product takes what reaches the first NUL.
    const std::string_view text(chunk->c_str());

    BSTR converted = nullptr;
    bool refused = false;
    try {
      converted = zb::NarrowToBstrInCodePage(chunk->c_str(), codePage);
    } catch (const zb::NarrowFailure& failure) {
      REQUIRE(std::strcmp(failure.text, kUnconvertible) == 0);
      refused = true;
    }
    const zb::OwnedBstr request(converted);
    if (utf8) {
      const std::optional<zb_fuzz::Utf16> decoded = zb_fuzz::DecodeUtf8(text);
      REQUIRE(refused == !decoded.has_value());
      if (refused) break;  // the import ends at the first chunk it cannot convert
      REQUIRE(request.get() != nullptr);
      REQUIRE(zb_fuzz::Utf16(request.get(), SysStringLen(request.get())) == *decoded);
    } else {
      REQUIRE(!refused && request.get() != nullptr);
      REQUIRE(zb_fuzz::Utf16(request.get(), SysStringLen(request.get())) ==
              zb_fuzz::DecodeCp1252(text));
    }
  }
  return 0;
}
