// A document stored as UTF-16, read as the UTF-8 the chunker takes: the
// same bytes as the document saved as UTF-8, through every window size of
// the source behind it and of its own, in both byte orders, with every
// fault of the UTF-16 refused before a byte is handed out.

#include "segmentation/xml_utf16_chunker_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/failures.h"
#include "segmentation/xml_chunker.h"
#include "support/chunking_outcome.h"

namespace zb {
namespace {

constexpr char kNotUtf16[] =
    "Internal error: The xml file is not valid UTF-16.  Perhaps the file is incomplete or "
    "corrupt.";

// The UTF-16 bytes of |units| in the byte order asked for.
std::string Bytes(const std::u16string& units, bool bigEndian) {
  std::string bytes;
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// Reads |source| to its end a span at a time.
std::string ReadAll(XmlChunkerInput& source) {
  std::string out;
  for (std::string_view span = source.ReadSpan(); !span.empty(); span = source.ReadSpan()) {
    out.append(span.data(), span.size());
  }
  return out;
}

const std::u16string kText =
    u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><ZVXML><ZVXMLMsgsRq>"
    u"<CustomerAddRq><Name>\u041F\u0435\u0442\u0440\u043E\u0432 M\u00FCller \u6771\u4EAC "
    u"\U0001F680</Name></CustomerAddRq></ZVXMLMsgsRq></ZVXML>";
const std::string kUtf8 =
    "<?xml version=\"1.0\" encoding=\"UTF-16\"?><ZVXML><ZVXMLMsgsRq>"
    "<CustomerAddRq><Name>\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2 M\xC3\xBCller "
    "\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x9A\x80</Name></CustomerAddRq></ZVXMLMsgsRq></ZVXML>";

TEST(XmlUtf16ChunkerInputTest, HandsOutTheUtf8OfTheText) {
  for (const bool bigEndian : {false, true}) {
    const std::string bytes = Bytes(kText, bigEndian);
    for (const size_t behind :
         {size_t{1}, size_t{3}, size_t{64}, XmlBufferChunkerInput::kWholeBuffer}) {
      for (const size_t window : {size_t{1}, size_t{5}, size_t{4096}}) {
        SCOPED_TRACE(::testing::Message() << bigEndian << " " << behind << " " << window);
        XmlBufferChunkerInput raw(bytes.data(), static_cast<int32_t>(bytes.size()), behind);
        XmlUtf16ChunkerInput source(raw, bigEndian, window);
        EXPECT_EQ(source.Size(), static_cast<int64_t>(kUtf8.size()));
        EXPECT_EQ(ReadAll(source), kUtf8);
        EXPECT_EQ(source.GetPercentRead(), 100);
        // A second pass reads the same again.
        source.Rewind();
        EXPECT_EQ(ReadAll(source), kUtf8);
      }
    }
  }
}

// Longer than the source's unit buffer, so that its refills, and a
// surrogate pair split between two of them, are met.
TEST(XmlUtf16ChunkerInputTest, ReadsLongTextsAcrossItsBuffers) {
  std::u16string text;
  std::string utf8;
  for (size_t i = 0; text.size() < 100000; ++i) {
    text += i % 7 == 0 ? u"\U0001F680" : u"a\u00FC\u4EAC";
    utf8 += i % 7 == 0 ? "\xF0\x9F\x9A\x80" : "a\xC3\xBC\xE4\xBA\xAC";
  }
  for (const size_t pad : {size_t{0}, size_t{1}}) {
    const std::u16string padded = std::u16string(pad, u'x') + text;
    const std::string expected = std::string(pad, 'x') + utf8;
    const std::string bytes = Bytes(padded, false);
    XmlBufferChunkerInput raw(bytes.data(), static_cast<int32_t>(bytes.size()), 1000);
    XmlUtf16ChunkerInput source(raw, false, 777);
    EXPECT_EQ(ReadAll(source), expected);
  }
}

// Chunking the UTF-16 source gives the chunks of the UTF-8 text.
TEST(XmlUtf16ChunkerInputTest, ChunksAsTheUtf8Twin) {
  std::u16string text = u"<?xml version=\"1.0\"?><ZVXML><ZVXMLMsgsRq>";
  for (int i = 0; i < 250; ++i) {
    text += u"\r\n<CustomerAddRq><Name>\u041F\u0435\u0442\u0440\u043E\u0432</Name></CustomerAddRq>";
  }
  text += u"\r\n</ZVXMLMsgsRq></ZVXML>";
  std::string utf8;
  {
    const std::string bytes = Bytes(text, false);
    XmlBufferChunkerInput raw(bytes.data(), static_cast<int32_t>(bytes.size()));
    XmlUtf16ChunkerInput source(raw, false);
    utf8 = ReadAll(source);
  }
  XmlBufferChunkerInput twin(utf8.data(), static_cast<int32_t>(utf8.size()), 4096);
  XmlChunker twinChunker(twin);
  const zb_test::ChunkingOutcome expected = zb_test::ChunkAll(twinChunker, twin);
  ASSERT_EQ(expected.chunks.size(), 3u);
  for (const bool bigEndian : {false, true}) {
    const std::string bytes = Bytes(text, bigEndian);
    XmlBufferChunkerInput raw(bytes.data(), static_cast<int32_t>(bytes.size()), 1000);
    XmlUtf16ChunkerInput source(raw, bigEndian, 4096);
    XmlChunker chunker(source);
    EXPECT_EQ(zb_test::ChunkAll(chunker, source), expected);
  }
}

TEST(XmlUtf16ChunkerInputTest, RefusesFaultyUtf16BeforeReading) {
  struct Row {
    const char* name;
    std::string bytes;  // little-endian, after a mark of two bytes
    int64_t offset;
  };
  const std::string ok = Bytes(u"<ZVXML>", false);
  const Row rows[] = {
      {"lone high surrogate", ok + Bytes(u"\xD83D", false) + Bytes(u"a", false), 16},
      {"high surrogate at the end", ok + Bytes(u"\xD83D", false), 16},
      {"lone low surrogate", ok + Bytes(u"\xDE80", false), 16},
      {"odd number of bytes", ok + "<", 16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = "\xFF\xFE" + row.bytes;
    for (const size_t behind : {size_t{1}, XmlBufferChunkerInput::kWholeBuffer}) {
      XmlBufferChunkerInput raw(file.data(), static_cast<int32_t>(file.size()), behind);
      raw.Skip(2);
      try {
        XmlUtf16ChunkerInput source(raw, false);
        FAIL() << "not refused";
      } catch (const NarrowFailure& failure) {
        EXPECT_STREQ(failure.text, kNotUtf16);
        EXPECT_EQ(failure.byteOffset, row.offset);
      }
    }
  }
}

// A NUL unit becomes a NUL byte, which the chunker then refuses as it
// refuses one in any file.
TEST(XmlUtf16ChunkerInputTest, KeepsANulForTheChunkerToFind) {
  const std::string bytes = Bytes(std::u16string(u"<ZVXML>\0<", 9), false);
  XmlBufferChunkerInput raw(bytes.data(), static_cast<int32_t>(bytes.size()));
  XmlUtf16ChunkerInput source(raw, false);
  EXPECT_EQ(ReadAll(source), std::string("<ZVXML>\0<", 9));
}

}  // namespace
}  // namespace zb
