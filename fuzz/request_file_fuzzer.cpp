// How a request file's bytes are read: the encoding that its mark or its
// declaration names, the mark left out of every chunk, and each chunk widened
// to UTF-16 as the product receives it. A chunk in UTF-8 reaches the product
// exactly as its bytes say or not at all: ill-formed UTF-8 is refused, never
// replaced. A chunk in the ANSI code page is widened byte by byte. Built with
// a wchar_t of 16 bits, as on Windows, over a stand-in for the Windows calls
// of the widening.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_require.h"
#include "platform/failures.h"
#include "segmentation/request_encoding.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"
#include "text/bstr_widener.h"
#include "text/owned_bstr.h"
#include "text_oracle.h"

static_assert(sizeof(wchar_t) == 2, "built with -fshort-wchar, as the product's text is UTF-16");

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
  ZB_FUZZ_REQUIRE(found.markLength == (marked ? 3 : 0));
  if (marked) ZB_FUZZ_REQUIRE(found.encoding == zb::RequestEncoding::Utf8);
  if (found.encoding == zb::RequestEncoding::Utf8 && !marked) {
    // Only a declaration that names the encoding says UTF-8.
    ZB_FUZZ_REQUIRE(input.size() > 5 && input.substr(0, 5) == "<?xml" && IsBlank(input[5]));
    ZB_FUZZ_REQUIRE(input.find("encoding") != std::string_view::npos);
    ZB_FUZZ_REQUIRE(ContainsIgnoringAsciiCase(input, "utf-8"));
    // The declaration decided; what follows it cannot undo that.
    const std::string longer = std::string(input) + "\"'?>x";
    ZB_FUZZ_REQUIRE(
        zb::DetectRequestEncoding(longer.data(), static_cast<int32_t>(longer.size())).encoding ==
        zb::RequestEncoding::Utf8);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1u << 20) return 0;
  const size_t windowBytes = zb_fuzz::WindowBytes(data[0], zb::XmlBufferChunkerInput::kWholeBuffer);
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  // The file import looks at the start of the file, which its first window
  // always holds whole.
  const zb::RequestEncodingInfo encoding =
      zb::DetectRequestEncoding(input.data(), static_cast<int32_t>(input.size()));
  CheckDetection(input, encoding);
  const bool utf8 = encoding.encoding == zb::RequestEncoding::Utf8;

  zb::XmlBufferChunkerInput source(input.data(), static_cast<int32_t>(input.size()), windowBytes);
  source.Skip(encoding.markLength);
  zb::XmlChunker chunker(source);
  try {
    chunker.ReadHeader();
  } catch (const zb::NarrowFailure&) {
    return 0;
  }
  // The mark opens no chunk: the header begins after it.
  ZB_FUZZ_REQUIRE(input.substr(static_cast<size_t>(encoding.markLength), chunker.header().size()) ==
                  chunker.header());

  const zb::BstrWidener widener(utf8 ? CP_UTF8 : CP_ACP);
  while (true) {
    std::optional<zb::RequestChunk> chunk;
    try {
      chunk = chunker.GetNextChunk();
    } catch (const zb::NarrowFailure&) {
      break;
    }
    if (!chunk) break;
    ZB_FUZZ_REQUIRE(chunk->find('\0') == std::string::npos);

    BSTR widened = nullptr;
    bool refused = false;
    try {
      widened = widener.Widen({*chunk});
    } catch (const zb::NarrowFailure& failure) {
      ZB_FUZZ_REQUIRE(std::strcmp(failure.text, kUnconvertible) == 0);
      refused = true;
    }
    const zb::OwnedBstr request(widened);
    const auto* units = reinterpret_cast<const char16_t*>(request.get());
    if (utf8) {
      const std::optional<zb_fuzz::Utf16> decoded = zb_fuzz::DecodeUtf8(*chunk);
      ZB_FUZZ_REQUIRE(refused == !decoded.has_value());
      if (refused) break;  // the import ends at the first chunk it cannot widen
      ZB_FUZZ_REQUIRE(request.get() != nullptr);
      ZB_FUZZ_REQUIRE(zb_fuzz::Utf16(units, SysStringLen(request.get())) == *decoded);
    } else {
      ZB_FUZZ_REQUIRE(!refused && request.get() != nullptr);
      ZB_FUZZ_REQUIRE(zb_fuzz::Utf16(units, SysStringLen(request.get())) ==
                      zb_fuzz::DecodeCp1252(*chunk));
    }
  }
  return 0;
}
