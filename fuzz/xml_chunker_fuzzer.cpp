// Feeds arbitrary bytes to the request chunker and checks what it hands out
// against the input itself rather than against a second chunker. Nothing may
// be lost in silence: every byte up to where the cut stopped is in exactly
// one chunk, or in the text before the request block's end tag, which no
// chunk carries; a document cut short, holding a NUL or a closing tag of
// another name where an element would begin ends in a failure at that
// damage, and no chunk carries a NUL. The spans that the chunker tells lie
// where the chunk's bytes came from.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_require.h"
#include "platform/failures.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"
#include "segmentation/xml_lexing.h"

namespace {

constexpr std::string_view kTrailer = "</ZVXMLMsgsRq></ZVXML>";
constexpr std::string_view kPerhaps = ".  Perhaps the file is incomplete or corrupt.";
constexpr std::string_view kBlockEndTag = "</ZVXMLMsgsRq";

// The block's own end tag, and the blank or ">" behind its name, at |at|.
bool OwnEndTagAt(std::string_view input, size_t at) {
  const size_t behind = at + kBlockEndTag.size();
  return input.substr(at, kBlockEndTag.size()) == kBlockEndTag && behind < input.size() &&
         (input[behind] == '>' || zb::IsXmlBlank(input[behind]));
}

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
  if (headerRead && offset < input.size()) {
    // A closing tag where an element would begin that is not the block's.
    ZB_FUZZ_REQUIRE(Mentions(text, "Unable to find the end of the xml block"));
    ZB_FUZZ_REQUIRE(input.substr(offset, 2) == "</" && !OwnEndTagAt(input, offset));
    ZB_FUZZ_REQUIRE(input.substr(0, offset).find('\0') == std::string_view::npos);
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

// The block ended at its own end tag, whose name and the byte behind it
// |position| stands behind: what stood between the chunk's last element and
// it is text in no chunk, without a "<" (or it would have been read as an
// element) and without a NUL (or the read would have failed).
void RequireBlockEnd(std::string_view input, size_t covered, size_t position,
                     const zb::ChunkSpans& spans) {
  const size_t tagBytes = kBlockEndTag.size() + 1;
  ZB_FUZZ_REQUIRE(position >= covered + tagBytes && OwnEndTagAt(input, position - tagBytes));
  ZB_FUZZ_REQUIRE(spans.blockEnd == static_cast<int64_t>(position - tagBytes));
  const std::string_view dropped = input.substr(covered, position - tagBytes - covered);
  ZB_FUZZ_REQUIRE(dropped.find('<') == std::string_view::npos);
  ZB_FUZZ_REQUIRE(dropped.find('\0') == std::string_view::npos);
}

// Each element's span lies in the bytes [from, to) that its chunk carries,
// in order: its "<" and name, and its closing tag right before its end.
void RequireSpans(std::string_view input, const zb::ChunkSpans& spans, size_t from, size_t to) {
  size_t at = from;
  for (const zb::ElementSpan& element : spans.elements) {
    const auto start = static_cast<size_t>(element.start);
    const auto end = static_cast<size_t>(element.end);
    ZB_FUZZ_REQUIRE(start >= at && end <= to && !element.name.empty());
    ZB_FUZZ_REQUIRE(input.substr(at, start - at).find('<') == std::string_view::npos);
    ZB_FUZZ_REQUIRE(input[start] == '<' &&
                    input.substr(start + 1, element.name.size()) == element.name);
    const std::string closingTag = "</" + element.name + ">";
    ZB_FUZZ_REQUIRE(end >= start + 1 + element.name.size() + closingTag.size());
    ZB_FUZZ_REQUIRE(input.substr(end - closingTag.size(), closingTag.size()) == closingTag);
    at = end;
  }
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
    zb::ChunkSpans spans;
    try {
      chunk = chunker.GetNextChunk(&spans);
    } catch (const zb::NarrowFailure& failure) {
      RequireDamageReported(input, failure, true);
      // The damage lies past what was handed out, and past the elements
      // read before it.
      const auto offset = static_cast<size_t>(*failure.byteOffset);
      ZB_FUZZ_REQUIRE(offset >= covered);
      RequireSpans(input, spans, covered, offset);
      ZB_FUZZ_REQUIRE(static_cast<int32_t>(spans.elements.size()) ==
                      chunker.GetCount() - countBefore - 1);
      if (spans.unfinished) {
        const auto start = static_cast<size_t>(spans.unfinished->start);
        ZB_FUZZ_REQUIRE(start < offset && input[start] == '<');
        ZB_FUZZ_REQUIRE(input.substr(start + 1, spans.unfinished->name.size()) ==
                        spans.unfinished->name);
      }
      return 0;
    }
    const auto position = static_cast<size_t>(source.GetPosition());
    const int32_t attempts = chunker.GetCount() - countBefore;
    ZB_FUZZ_REQUIRE(source.GetPercentRead() >= percent && source.GetPercentRead() <= 100);
    percent = source.GetPercentRead();

    if (!chunk) {
      ZB_FUZZ_REQUIRE(attempts == 1 && spans.elements.empty());
      RequireBlockEnd(input, covered, position, spans);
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
    RequireSpans(input, spans, covered, covered + elements.size());
    ZB_FUZZ_REQUIRE(spans.elements.back().end == static_cast<int64_t>(covered + elements.size()));
    covered += elements.size();
    if (position == covered) {
      // A full chunk stops right behind its last element, with no attempt
      // beyond its hundredth.
      ZB_FUZZ_REQUIRE(attempts == 100 && spans.elements.size() == 100 && !spans.blockEnd);
    } else {
      ZB_FUZZ_REQUIRE(static_cast<int32_t>(spans.elements.size()) == attempts - 1);
      RequireBlockEnd(input, covered, position, spans);
      ZB_FUZZ_REQUIRE(!chunker.GetNextChunk());
      return 0;
    }
  }
}
