/*
 * Tests that a NUL-ended UTF-16 text comes out of XmlWideTextChunkerInput as the right UTF-8
 * bytes, through windows as small as one byte. Construction measures the text, so the size is
 * known and broken surrogates are refused before the first read; the reading tests then drain the
 * source by byte, by span or after a skip. A source is used up by reading, so a test builds a new
 * one for each pass. The last tests run the source through shared scripts and through XmlChunker,
 * where it must behave like a plain UTF-8 buffer.
 */
#include "segmentation/xml_wide_text_chunker_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failures.h"
#include "segmentation/source_scripts.h"
#include "segmentation/xml_chunker.h"
#include "support/chunking_outcome.h"
#include "support/row_names.h"
#include "support/wide_text.h"

namespace zb {
namespace {

using zb_test::Wide;
using zb_test::WideText;

// Bytes arrive as int, so that -1 can mark the end without clashing with a data byte such as 0xFF.
std::string ReadAllBytes(XmlChunkerInput& source) {
  std::string bytes;
  for (int byte = source.ReadByte(); byte != -1; byte = source.ReadByte()) {
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

// An empty span is the end mark, so a source that handed out an empty span midway would cut the
// result short and fail the comparison. No span may be larger than the window the source was
// given.
std::string ReadAllSpans(XmlChunkerInput& source, size_t windowBytes) {
  std::string bytes;
  for (std::string_view span = source.ReadSpan(); !span.empty(); span = source.ReadSpan()) {
    EXPECT_LE(span.size(), windowBytes);
    bytes += span;
  }
  return bytes;
}

struct ConversionCase {
  const char* name;
  std::u16string text;
  std::string utf8;
};

// The rows sit on the edges of the UTF-8 lengths: U+0080 and U+07FF for two bytes, U+0800 and
// U+FFFF for three, U+10000 and U+10FFFF for four. In the mixed row the literal is split before b,
// because b is a hex digit and would be taken into the \x80 escape.
const ConversionCase kConversions[] = {
    {"ASCII", u"<A>x</A>", "<A>x</A>"},
    {"two bytes each", u"\u00E9\u00FF\u07FF\u0080", "\xC3\xA9\xC3\xBF\xDF\xBF\xC2\x80"},
    {"three bytes each", u"\u0800\u65E5\uFFFF\uE000",
     "\xE0\xA0\x80\xE6\x97\xA5\xEF\xBF\xBF\xEE\x80\x80"},
    {"surrogate pairs", u"\U0001F600\U00010000\U0010FFFF",
     "\xF0\x9F\x98\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
    {"mixed", u"a\u00E9\U0001F600b\u65E5<",
     "a\xC3\xA9\xF0\x9F\x98\x80"
     "b\xE6\x97\xA5<"},
    {"empty", u"", ""},
    {"ends at the first NUL", std::u16string(u"ab\0cd", 5), "ab"},
};

// Windows of one to three bytes are smaller than a four-byte character, so its bytes must be
// carried over from one window to the next.
const size_t kWindows[] = {1, 2, 3, 4, 5, 7, XmlWideTextChunkerInput::kDefaultWindowBytes};

class WideTextConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(WideTextConversionTest, HandsOutTheTextAsUtf8) {
  const ConversionCase& c = GetParam();
  const WideText text = Wide(c.text);
  for (const size_t window : kWindows) {
    SCOPED_TRACE("windows of " + std::to_string(window) + " bytes");
    XmlWideTextChunkerInput bytes(text.c_str(), window);
    EXPECT_EQ(bytes.Size(), static_cast<int64_t>(c.utf8.size()));
    EXPECT_EQ(ReadAllBytes(bytes), c.utf8);
    // The empty row also expects 100 here, although it has no bytes to read.
    EXPECT_EQ(bytes.GetPercentRead(), 100);

    XmlWideTextChunkerInput spans(text.c_str(), window);
    EXPECT_EQ(ReadAllSpans(spans, window), c.utf8);
  }
}

// A skip may end inside a character's bytes; reading goes on from there.
TEST_P(WideTextConversionTest, SkipsToAnyByte) {
  const ConversionCase& c = GetParam();
  const WideText text = Wide(c.text);
  for (const size_t window : kWindows) {
    // The range includes the full size, where the skip ends exactly at the end and substr gives an
    // empty rest.
    for (size_t skip = 0; skip <= c.utf8.size(); ++skip) {
      SCOPED_TRACE("windows of " + std::to_string(window) + " bytes, " + std::to_string(skip) +
                   " skipped");
      XmlWideTextChunkerInput source(text.c_str(), window);
      // Reading one byte first makes the skip start inside a window already in use. For a skip of
      // 3, one byte is read and two are skipped, which leaves the position at 3.
      if (skip > 0) source.ReadByte();
      source.Skip(static_cast<int64_t>(skip) - (skip > 0 ? 1 : 0));
      EXPECT_EQ(source.GetPosition(), static_cast<int64_t>(skip));
      EXPECT_EQ(ReadAllBytes(source), c.utf8.substr(skip));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, WideTextConversionTest, ::testing::ValuesIn(kConversions),
                         zb_test::RowName());

TEST(XmlWideTextChunkerInputTest, RefusesUnpairedSurrogatesBeforeReadingAnything) {
  // In the row with three units a high half is followed by another high half; the valid pair after
  // it does not save the text.
  const std::u16string texts[] = {
      u"\xD800",
      u"a\xD800",
      u"a\xD800"
      u"b",
      u"\xDC00",
      u"\xDC00\xD800",
      u"\xD83D\xD83D\xDE00",
      u"<A>\xDFFF</A>",
  };
  for (const std::u16string& units : texts) {
    SCOPED_TRACE("text of " + std::to_string(units.size()) + " units");
    const WideText text = Wide(units);
    try {
      XmlWideTextChunkerInput source(text.c_str());
      ADD_FAILURE() << "accepted";
    } catch (const NarrowFailure& failure) {
      EXPECT_STREQ(failure.text, "Internal error: The request text is not valid UTF-16.");
      EXPECT_FALSE(failure.byteOffset);
    }
  }
}

// The text is measured eight units at a time where it can be: whatever the
// text's place in memory, each kind of character anywhere in it, a NUL or a
// lone half of a pair included, gives the size and the refusal that a unit
// at a time gives.
TEST(XmlWideTextChunkerInputTest, MeasuresAnyCharacterAtAnyPlaceAsOneUnitAtATimeDoes) {
  // The test branches on utf8Bytes being negative, zero or positive: refused, end of text, or
  // counted as part of the whole.
  struct Kind {
    const char* name;
    std::u16string units;
    int utf8Bytes;  // -1: refused
  };
  const Kind kinds[] = {
      {"ASCII", u"x", 1},
      {"two bytes", u"\u00E9", 2},
      {"three bytes", u"\u65E5", 3},
      {"pair", u"\U0001F600", 4},
      {"lone high half", u"\xD800", -1},
      {"lone low half", u"\xDC00", -1},
      {"NUL", std::u16string(1, u'\0'), 0},
  };
  // Around the kind, text of every width, so that blocks of ASCII, of
  // wider characters and of both come before and after it.
  const std::u16string before = u"<A>\u00E9\u0800bcdefgh<B>ijklmnopqrstuvwxyz";
  const std::u16string after = u"</B>\u00FCabcdefghijklmno\u0800pqrstuvw</A>";
  const auto plainSize = [](const std::u16string& units) {
    int64_t bytes = 0;
    for (const char16_t unit : units) {
      // Each half of a pair counts two bytes, so U+1F600, stored as D83D DE00, gives 2 + 2 = 4.
      // This holds for well-formed text, and the refused kinds do not get this far.
      bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : (unit >= 0xD800 && unit <= 0xDFFF) ? 2 : 3;
    }
    return bytes;
  };
  for (const Kind& kind : kinds) {
    for (size_t place = 0; place <= before.size(); ++place) {
      // Eight units of two bytes fill 16 bytes, so shifts 0 to 7 cover every unit position
      // relative to the edge.
      for (size_t shift = 0; shift < 8; ++shift) {
        SCOPED_TRACE(std::string(kind.name) + " at unit " + std::to_string(place) +
                     ", text from unit " + std::to_string(shift) + " of a 16-byte edge");
        const std::u16string head = before.substr(0, place);
        const std::u16string units = head + kind.units + before.substr(place) + after;
        // The text |shift| units behind a 16-byte edge.
        std::vector<uint64_t> storage((units.size() + shift) / 4 + 6, 0);
        // Rounds up to a multiple of 16: an address ending in 8 becomes 8 + 15 = 23, cut to 16.
        // The six extra words in the storage leave room for this move and for the closing NUL.
        const uintptr_t edge = (reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t{15};
        auto* const start = reinterpret_cast<Utf16Unit*>(edge) + shift;
        for (size_t i = 0; i < units.size(); ++i) start[i] = static_cast<Utf16Unit>(units[i]);
        start[units.size()] = 0;
        if (kind.utf8Bytes < 0) {
          EXPECT_THROW(XmlWideTextChunkerInput source(start), NarrowFailure);
          continue;
        }
        const XmlWideTextChunkerInput source(start);
        // A NUL ends the text where it stands, so just the units before it count. At place 4 these
        // are <A> and one two-byte character, 5 bytes in all.
        const int64_t expected = kind.utf8Bytes == 0 ? plainSize(head) : plainSize(units);
        EXPECT_EQ(source.Size(), expected);
      }
    }
  }
}

TEST(XmlWideTextChunkerInputTest, NullTextIsEmpty) {
  XmlWideTextChunkerInput source(nullptr);
  EXPECT_EQ(source.Size(), 0);
  EXPECT_EQ(source.GetPercentRead(), 100);
  EXPECT_EQ(source.ReadByte(), -1);
  EXPECT_TRUE(source.ReadSpan().empty());
}

class WideTextScriptTest : public ::testing::TestWithParam<zb_test::Script> {};

TEST_P(WideTextScriptTest, FollowsTheScript) {
  const zb_test::Script& script = GetParam();
  WideText text;
  // One unit per byte gives the script's bytes back as long as they are ASCII and not NUL; a byte
  // from 0x80 up would become a different character.
  for (const char byte : script.bytes) text.push_back(static_cast<Utf16Unit>(byte));
  XmlWideTextChunkerInput source(text.c_str(), script.windowBytes);
  zb_test::FollowScript(source, script);
}

INSTANTIATE_TEST_SUITE_P(Scripts, WideTextScriptTest, ::testing::ValuesIn(zb_test::SourceScripts()),
                         zb_test::RowName());

// The chunks of a text are those of its UTF-8 bytes, whatever the windows.
TEST(XmlWideTextChunkerInputTest, ChunksAsTheUtf8BytesDo) {
  std::u16string document = u"<?xml version=\"1.0\" ?><ZVXML><ZVXMLMsgsRq onError=\"stop\u00E9\">";
  // 130 requests are enough for two chunks, so the comparison crosses a chunk border.
  for (int i = 0; i < 130; ++i) {
    document += u"\r\n<CustomerAddRq><Name>M\u00FCller \U0001F600 \u65E5</Name></CustomerAddRq>";
  }
  document += u"\r\n</ZVXMLMsgsRq></ZVXML>";
  const WideText text = Wide(document);

  XmlWideTextChunkerInput whole(text.c_str());
  const std::string utf8 = ReadAllBytes(whole);
  XmlBufferChunkerInput bytes(utf8.data(), static_cast<int32_t>(utf8.size()));
  const zb_test::ChunkingOutcome expected = zb_test::ChunkAll<XmlChunker>(bytes);
  // Without these checks, two runs that failed in the same way would compare equal and pass.
  ASSERT_EQ(expected.chunks.size(), 2u);
  ASSERT_FALSE(expected.failure);

  for (const size_t window : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{64},
                              XmlWideTextChunkerInput::kDefaultWindowBytes}) {
    SCOPED_TRACE("windows of " + std::to_string(window) + " bytes");
    XmlWideTextChunkerInput source(text.c_str(), window);
    EXPECT_EQ(zb_test::ChunkAll<XmlChunker>(source), expected);
  }
}

}  // namespace
}  // namespace zb
