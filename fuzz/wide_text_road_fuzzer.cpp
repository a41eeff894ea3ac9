// The road of a host's wide text to the product: UTF-16 from the host, the
// UTF-8 copy that the chunker reads, the chunks, and each chunk back in
// UTF-16 as the product receives it. What the product receives must be
// exactly the host's text, cut: each chunk is the host's own header, then the
// host's characters from where the previous chunk stopped, then the fixed
// trailer; and a text with an unpaired surrogate is refused before anything
// is cut.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/failures.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"
#include "text/narrow_to_bstr.h"
#include "text/owned_bstr.h"
#include "text/wide_to_narrow_buffer.h"
#include "text_oracle.h"

namespace {

constexpr char kTrailer[] = "</ZVXMLMsgsRq></ZVXML>";
constexpr char kInvalidUtf16[] = "Internal error: The request text is not valid UTF-16.";

bool EndsAsDamage(const char* text) {
  constexpr char kEnd[] = ".  Perhaps the file is incomplete or corrupt.";
  const size_t length = std::strlen(text);
  return length > sizeof kEnd - 1 && std::strcmp(text + length - (sizeof kEnd - 1), kEnd) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  const zb_fuzz::Utf16 host = zb_fuzz::HostTextFromBytes(data, size);

  std::optional<zb::NarrowBuffer> narrow;
  try {
    narrow = zb::WideToUtf8Buffer(host.c_str());
  } catch (const zb::NarrowFailure& failure) {
    REQUIRE(std::strcmp(failure.text, kInvalidUtf16) == 0);
    REQUIRE(!zb_fuzz::IsWellFormedUtf16(host));
    return 0;
  }
  REQUIRE(zb_fuzz::IsWellFormedUtf16(host));
  const zb_fuzz::Utf8Form expected = zb_fuzz::EncodeUtf8(host);
  const std::string_view document(narrow->get());
  REQUIRE(document == expected.bytes);

  zb::XmlBufferChunkerInput source(document.data(), static_cast<int32_t>(document.size()));
  zb::XmlChunker chunker(source);
  try {
    chunker.ReadHeader();
  } catch (const zb::NarrowFailure& failure) {
    REQUIRE(EndsAsDamage(failure.text));
    return 0;
  }
  const size_t headerBytes = chunker.header().size();
  // The chunker cuts at ASCII landmarks only, never inside a character.
  REQUIRE(expected.unitAt[headerBytes] != SIZE_MAX);
  const zb_fuzz::Utf16 header = host.substr(0, expected.unitAt[headerBytes]);

  while (true) {
    const size_t start = static_cast<size_t>(source.Position());
    std::optional<zb::RequestChunk> chunk;
    try {
      chunk = chunker.GetNextChunk();
    } catch (const zb::NarrowFailure& failure) {
      REQUIRE(EndsAsDamage(failure.text));
      break;
    }
    if (!chunk) break;
    // A host's text holds no NUL, so nothing of it can be cut short.
    REQUIRE(chunk->find('\0') == std::string::npos);
    REQUIRE(chunk->size() >= headerBytes + sizeof kTrailer - 1);
    const size_t elementBytes = chunk->size() - headerBytes - (sizeof kTrailer - 1);
    REQUIRE(start + elementBytes <= document.size());
    REQUIRE(expected.unitAt[start] != SIZE_MAX);
    REQUIRE(expected.unitAt[start + elementBytes] != SIZE_MAX);

    BSTR converted = nullptr;
    try {
      converted = zb::NarrowToBstrInCodePage(chunk->c_str(), CP_UTF8);
    } catch (const zb::NarrowFailure& failure) {
      std::fprintf(stderr, "a chunk of valid text was refused: %s\n", failure.text);
      REQUIRE(false);
    }
    const zb::OwnedBstr request(converted);
    REQUIRE(request.get() != nullptr);
    const zb_fuzz::Utf16 received(request.get(), SysStringLen(request.get()));

    const size_t firstUnit = expected.unitAt[start];
    const size_t endUnit = expected.unitAt[start + elementBytes];
    const zb_fuzz::Utf16 cut =
        header + host.substr(firstUnit, endUnit - firstUnit) + zb_fuzz::Widen(kTrailer);
    REQUIRE(received == cut);
  }
  return 0;
}
