// Feeds arbitrary bytes to the request chunker and checks what it hands out
// against the input instead of against a second chunker: every chunk must be
// the document's own header, then bytes that continue the input exactly where
// the previous read stopped, then the fixed trailer; failures must be one of
// the chunker's own texts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failures.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"

namespace {

constexpr std::string_view kTrailer = "</ZVXMLMsgsRq></ZVXML>";

#define REQUIRE(condition)                                                                   \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)

bool IsNulFailure(const char* text) {
  return std::strstr(text, "holds a NUL character") != nullptr;
}

bool IsHeaderFailure(const char* text) {
  return std::strstr(text, "Unable to find the header") != nullptr ||
         std::strstr(text, "Unable to find the end of the header") != nullptr || IsNulFailure(text);
}

bool IsElementFailure(const char* text) {
  return std::strstr(text, "Unable to read tag from xml file") != nullptr ||
         std::strstr(text, "Unable to find the end of the xml block") != nullptr ||
         IsNulFailure(text);
}

bool EndsWithPerhaps(const char* text) {
  constexpr std::string_view kEnd = ".  Perhaps the file is incomplete or corrupt.";
  const std::string_view message(text);
  return message.size() > kEnd.size() && message.substr(message.size() - kEnd.size()) == kEnd;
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
    REQUIRE(IsHeaderFailure(failure.text) && EndsWithPerhaps(failure.text));
    // Only a NUL stops the search before the end of the data, right after it.
    if (IsNulFailure(failure.text)) {
      REQUIRE(source.Position() >= 1 && input[static_cast<size_t>(source.Position() - 1)] == '\0');
    } else {
      REQUIRE(source.Position() == static_cast<int32_t>(size));
    }
    return 0;
  }

  const std::string& header = chunker.header();
  REQUIRE(input.substr(0, header.size()) == header);
  REQUIRE(header.find("<ZVXMLMsgsRq") != std::string::npos);
  REQUIRE(header.back() == '>');
  REQUIRE(source.Position() == static_cast<int32_t>(header.size()));
  REQUIRE(header.find('\0') == std::string::npos);
  const std::string_view headerText(header);

  int64_t percent = source.GetPercentRead();
  REQUIRE(percent >= 0 && percent <= 100);
  while (true) {
    const int32_t start = source.Position();
    const int32_t countBefore = chunker.GetCount();
    std::optional<zb::RequestChunk> chunk;
    try {
      chunk = chunker.GetNextChunk();
    } catch (const zb::NarrowFailure& failure) {
      REQUIRE(IsElementFailure(failure.text) && EndsWithPerhaps(failure.text));
      break;
    }
    const int32_t end = source.Position();
    const int32_t attempts = chunker.GetCount() - countBefore;
    REQUIRE(end >= start);
    REQUIRE(source.GetPercentRead() >= percent && source.GetPercentRead() <= 100);
    percent = source.GetPercentRead();

    if (!chunk) {
      REQUIRE(attempts == 1);
      break;
    }
    REQUIRE(attempts >= 1 && attempts <= 100);
    const std::string_view text(*chunk);
    REQUIRE(text.size() >= headerText.size() + kTrailer.size());
    REQUIRE(text.substr(0, headerText.size()) == headerText);
    REQUIRE(text.substr(text.size() - kTrailer.size()) == kTrailer);

    const std::string_view elements =
        text.substr(headerText.size(), text.size() - headerText.size() - kTrailer.size());
    const size_t elementsEnd = static_cast<size_t>(start) + elements.size();
    REQUIRE(elementsEnd <= static_cast<size_t>(end));
    REQUIRE(input.substr(static_cast<size_t>(start), elements.size()) == elements);
    REQUIRE(elements.find('\0') == std::string_view::npos);
    REQUIRE(!elements.empty() && elements.back() == '>');
  }
  return 0;
}
