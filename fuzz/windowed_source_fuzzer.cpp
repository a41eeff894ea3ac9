// The windowed byte sources against a model of reading: a script of reads,
// spans, bytes and spans put back, skips and looks at the window, taken from
// the input, with windows of a few bytes so that their edges fall everywhere.
// Three sources: bytes in memory, UTF-16 text (the input's bytes taken as
// Latin-1 characters) converted to UTF-8 window by window, whose edges also
// fall inside the bytes of one character, and the same text stored as UTF-16
// bytes behind another source; each read again after a rewind. And the chunks
// that they give are those that the written algorithm, with the library's
// mends, makes of the same bytes read whole from a plain buffer.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_require.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"
#include "segmentation/xml_utf16_chunker_input.h"
#include "segmentation/xml_wide_text_chunker_input.h"
#include "support/chunking_outcome.h"
#include "support/literal_chunker.h"

namespace {

// What a source must do, without windows: a position that only grows but
// for spans put back, and one slot for a byte put back.
struct Model {
  std::string_view bytes;
  size_t position = 0;
  int pushedBack = -1;
};

void FollowScript(zb::XmlWindowedChunkerInput& source, Model model, size_t window,
                  FuzzedDataProvider& script) {
  size_t lastSpan = 0;  // bytes of the span read just before; 0: none
  bool lastSpanWasPushed = false;
  int pushedSpanByte = -1;  // the byte of a span that was a byte put back
  int lastByte = -1;
  while (script.remaining_bytes() > 0) {
    const size_t justRead = std::exchange(lastSpan, 0);
    switch (script.ConsumeIntegralInRange<int>(0, 6)) {
      case 0: {
        int expected = -1;
        if (model.pushedBack != -1) {
          expected = std::exchange(model.pushedBack, -1);
        } else if (model.position < model.bytes.size()) {
          expected = static_cast<unsigned char>(model.bytes[model.position++]);
        }
        lastByte = source.ReadByte();
        ZB_FUZZ_REQUIRE(lastByte == expected);
        break;
      }
      case 1: {
        const int byte = lastByte != -1 ? lastByte : script.ConsumeIntegral<uint8_t>();
        source.UnreadByte(byte);
        model.pushedBack = byte;
        break;
      }
      case 2: {
        const std::string_view span = source.ReadSpan();
        lastSpanWasPushed = model.pushedBack != -1;
        if (lastSpanWasPushed) {
          ZB_FUZZ_REQUIRE(span.size() == 1 &&
                          static_cast<unsigned char>(span[0]) == model.pushedBack);
          pushedSpanByte = std::exchange(model.pushedBack, -1);
        } else {
          ZB_FUZZ_REQUIRE(span.size() <= window);
          ZB_FUZZ_REQUIRE(span.empty() == (model.position == model.bytes.size()));
          ZB_FUZZ_REQUIRE(model.bytes.substr(model.position, span.size()) == span);
          model.position += span.size();
        }
        lastSpan = span.size();
        break;
      }
      case 3: {
        if (justRead == 0) break;
        const size_t count = script.ConsumeIntegralInRange<size_t>(0, justRead);
        source.UnreadSpan(count);
        if (count > 0 && lastSpanWasPushed) {
          model.pushedBack = pushedSpanByte;
        } else {
          model.position -= count;
        }
        break;
      }
      case 4: {
        const auto count = script.ConsumeIntegralInRange<int64_t>(-2, 64);
        source.Skip(count);
        if (count > 0) {
          model.position =
              std::min(model.bytes.size(), model.position + static_cast<size_t>(count));
        }
        break;
      }
      case 5: {
        const std::string_view window_bytes = source.PeekWindow();
        ZB_FUZZ_REQUIRE(window_bytes.size() <= window);
        ZB_FUZZ_REQUIRE(window_bytes.empty() == (model.position == model.bytes.size()));
        ZB_FUZZ_REQUIRE(model.bytes.substr(model.position, window_bytes.size()) == window_bytes);
        break;
      }
      case 6: {
        // A second pass over the document starts over, a byte put back
        // forgotten.
        source.Rewind();
        model.position = 0;
        model.pushedBack = -1;
        lastByte = -1;
        break;
      }
    }
    ZB_FUZZ_REQUIRE(source.GetPosition() == static_cast<int64_t>(model.position));
    const int64_t percent =
        model.bytes.empty() ? 100 : static_cast<int64_t>(model.position * 100 / model.bytes.size());
    ZB_FUZZ_REQUIRE(source.GetPercentRead() == percent);
  }
}

// UTF-8 of |bytes| taken as Latin-1 characters, up to the first NUL, as the
// host's text source must hand it out; a file holds its NULs.
std::string Latin1AsUtf8(std::string_view bytes, bool stopAtNul = true) {
  std::string utf8;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0 && stopAtNul) break;
    if (byte < 0x80) {
      utf8.push_back(static_cast<char>(byte));
    } else {
      utf8.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return utf8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const size_t window = input.ConsumeIntegralInRange<size_t>(1, 17);
  const std::string document = input.ConsumeRandomLengthString(4096);
  const std::string scriptBytes = input.ConsumeRemainingBytesAsString();

  std::basic_string<zb::Utf16Unit> text;
  for (const char c : document)
    text.push_back(static_cast<zb::Utf16Unit>(static_cast<unsigned char>(c)));
  const std::string utf8 = Latin1AsUtf8(document);

  {
    zb::XmlBufferChunkerInput bytes(document.data(), static_cast<int32_t>(document.size()), window);
    FuzzedDataProvider script(reinterpret_cast<const uint8_t*>(scriptBytes.data()),
                              scriptBytes.size());
    FollowScript(bytes, Model{document}, window, script);
  }
  {
    zb::XmlWideTextChunkerInput converted(text.c_str(), window);
    ZB_FUZZ_REQUIRE(converted.Size() == static_cast<int64_t>(utf8.size()));
    FuzzedDataProvider script(reinterpret_cast<const uint8_t*>(scriptBytes.data()),
                              scriptBytes.size());
    FollowScript(converted, Model{utf8}, window, script);
  }

  {
    // The same text stored as UTF-16 in a file of either byte order, read
    // through windows of its own over windows of the bytes behind it.
    const std::string fileUtf8 = Latin1AsUtf8(document, false);
    for (const bool bigEndian : {false, true}) {
      std::string stored;
      for (const char c : document) {
        stored += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
      }
      zb::XmlBufferChunkerInput behind(stored.data(), static_cast<int32_t>(stored.size()),
                                       window + 1);
      zb::XmlUtf16ChunkerInput converted(behind, bigEndian, window);
      ZB_FUZZ_REQUIRE(converted.Size() == static_cast<int64_t>(fileUtf8.size()));
      FuzzedDataProvider script(reinterpret_cast<const uint8_t*>(scriptBytes.data()),
                                scriptBytes.size());
      FollowScript(converted, Model{fileUtf8}, window, script);
    }
  }

  // Chunks through windows are those of the same bytes read whole.
  const zb_test::ChunkingOutcome expected =
      zb_test::OutcomeOf(zb_test::ReadAsTheChunkerDoes(document));
  zb::XmlBufferChunkerInput windowed(document.data(), static_cast<int32_t>(document.size()),
                                     window);
  ZB_FUZZ_REQUIRE(zb_test::ChunkAll<zb::XmlChunker>(windowed) == expected);

  zb::XmlBufferChunkerInput utf8Whole(utf8.data(), static_cast<int32_t>(utf8.size()));
  const zb_test::ChunkingOutcome expectedText = zb_test::ChunkAll<zb::XmlChunker>(utf8Whole);
  zb::XmlWideTextChunkerInput textWindowed(text.c_str(), window);
  ZB_FUZZ_REQUIRE(zb_test::ChunkAll<zb::XmlChunker>(textWindowed) == expectedText);
  ZB_FUZZ_REQUIRE(zb_test::OutcomeOf(zb_test::ReadAsTheChunkerDoes(utf8)) == expectedText);
  return 0;
}
