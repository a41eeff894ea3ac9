// Feeds arbitrary bytes to the request chunker and checks what it hands out
// against the input itself rather than against a second chunker. Nothing may
// be lost in silence: every byte up to where the cut stopped is in exactly
// one chunk, or in the text before the request block's end, which no chunk
// carries; a document cut short or holding a NUL ends in a failure at that
// damage, and no chunk carries a NUL.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_require.h"
#include "platform/failures.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"

namespace {

constexpr std::string_view kTrailer = "</ZVXMLMsgsRq></ZVXML>";
constexpr std::string_view kPerhaps = ".  Perhaps the file is incomplete or corrupt.";

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool Mentions(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Every failure is about damage, found at the first NUL or at the end.
void RequireDamageReported(std::string_view input, const zb::NarrowFailure& failure,
                           bool headerRead) {
  const std::string_view text(failure.text);
  ZB_FUZZ_REQUIRE(EndsWith(text, kPerhaps));
  ZB_FUZZ_REQUIRE(failure.byteOffset.has_value());
  const auto offset = static_cast<size_t>(*failure.byteOffset);
  const size_t firstNul = input.find('\0');
  if (Mentions(text, "holds a NUL character")) {
    ZB_FUZZ_REQUIRE(offset == firstNul);
    return;
  }
  // Running out of data: every byte was read, and none was a NUL.
  ZB_FUZZ_REQUIRE(offset == input.size());
  ZB_FUZZ_REQUIRE(firstNul == std::string_view::npos);
  if (headerRead) {
    ZB_FUZZ_REQUIRE(Mentions(text, "Unable to read tag from xml file") ||
                    Mentions(text, "Unable to find the end of the xml block"));
  } else {
    ZB_FUZZ_REQUIRE(Mentions(text, "Unable to find the header") ||
                    Mentions(text, "Unable to find the end of the header"));
  }
}

// The block ended at the "</" that |position| stands behind: what stood
// between the chunk's last element and it is text in no chunk, without a "<"
// (or it would have been read as an element) and without a NUL (or the read
// would have failed).
void RequireBlockEnd(std::string_view input, size_t covered, size_t position) {
  ZB_FUZZ_REQUIRE(position >= covered + 2 && input.substr(position - 2, 2) == "</");
  const std::string_view dropped = input.substr(covered, position - 2 - covered);
  ZB_FUZZ_REQUIRE(dropped.find('<') == std::string_view::npos);
  ZB_FUZZ_REQUIRE(dropped.find('\0') == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  zb::XmlBufferChunkerInput source(input.data(), static_cast<int32_t>(size));
  zb::XmlChunker chunker(source);

  try {
    chunker.ReadHeader();
  } catch (const zb::NarrowFailure& failure) {
    RequireDamageReported(input, failure, false);
    return 0;
  }
  const std::string& header = chunker.header();
  ZB_FUZZ_REQUIRE(input.substr(0, header.size()) == header);
  ZB_FUZZ_REQUIRE(Mentions(header, "<ZVXMLMsgsRq") && header.back() == '>');
  ZB_FUZZ_REQUIRE(source.GetPosition() == static_cast<int64_t>(header.size()));
  ZB_FUZZ_REQUIRE(header.find('\0') == std::string::npos);

  // |covered| is where the bytes handed out so far end.
  size_t covered = header.size();
  int64_t percent = source.GetPercentRead();
  while (true) {
    const int32_t countBefore = chunker.GetCount();
    std::optional<zb::RequestChunk> chunk;
    try {
      chunk = chunker.GetNextChunk();
    } catch (const zb::NarrowFailure& failure) {
      RequireDamageReported(input, failure, true);
      // The damage lies past what was handed out.
      ZB_FUZZ_REQUIRE(static_cast<size_t>(*failure.byteOffset) >= covered);
      return 0;
    }
    const auto position = static_cast<size_t>(source.GetPosition());
    const int32_t attempts = chunker.GetCount() - countBefore;
    ZB_FUZZ_REQUIRE(source.GetPercentRead() >= percent && source.GetPercentRead() <= 100);
    percent = source.GetPercentRead();

    if (!chunk) {
      ZB_FUZZ_REQUIRE(attempts == 1);
      RequireBlockEnd(input, covered, position);
      // Nothing more is read once the block has ended.
      ZB_FUZZ_REQUIRE(!chunker.GetNextChunk());
      ZB_FUZZ_REQUIRE(static_cast<size_t>(source.GetPosition()) == position);
      return 0;
    }

    ZB_FUZZ_REQUIRE(attempts >= 1 && attempts <= 100);
    const std::string_view text(*chunk);
    ZB_FUZZ_REQUIRE(text.size() > header.size() + kTrailer.size());
    ZB_FUZZ_REQUIRE(text.substr(0, header.size()) == header);
    ZB_FUZZ_REQUIRE(EndsWith(text, kTrailer));
    const std::string_view elements =
        text.substr(header.size(), text.size() - header.size() - kTrailer.size());
    // The elements continue the input exactly where the last chunk stopped.
    ZB_FUZZ_REQUIRE(input.substr(covered, elements.size()) == elements);
    ZB_FUZZ_REQUIRE(elements.find('\0') == std::string_view::npos);
    ZB_FUZZ_REQUIRE(elements.back() == '>');
    covered += elements.size();
    if (position == covered) {
      // A full chunk stops right behind its last element, with no attempt
      // beyond its hundredth.
      ZB_FUZZ_REQUIRE(attempts == 100);
    } else {
      RequireBlockEnd(input, covered, position);
      ZB_FUZZ_REQUIRE(!chunker.GetNextChunk());
      return 0;
    }
  }
}
