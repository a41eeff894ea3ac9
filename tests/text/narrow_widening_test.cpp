// The block loops against plain byte loops, with the byte that matters at
// every offset of texts longer than a few blocks, so that each block edge and
// each tail length is met, for the word loops, the SSE2 loops where the
// machine has them, and the loops the library chose.

#include "text/narrow_widening.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zb {
namespace {

size_t ReferenceCTextLength(const std::string& text) {
  const size_t nul = text.find('\0');
  return nul == std::string::npos ? text.size() : nul;
}

Utf8Measure ReferenceMeasureUtf8(const std::string& text) {
  Utf8Measure measure{ReferenceCTextLength(text), 0};
  for (size_t i = 0; i < measure.bytes; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80 || byte >= 0xC0) ++measure.units;
    if (byte >= 0xF0) ++measure.units;
  }
  return measure;
}

// Unicode's well-formed sequences of one to three bytes, decoded the long way.
std::vector<char16_t> ReferenceUtf8Prefix(const std::string& text, size_t room, size_t& bytes) {
  std::vector<char16_t> units;
  bytes = 0;
  const auto at = [&](size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(text[i]));
  };
  const auto continues = [&](size_t i, unsigned low, unsigned high) {
    return i < text.size() && at(i) >= low && at(i) <= high;
  };
  while (bytes < text.size() && units.size() < room) {
    const unsigned lead = at(bytes);
    if (lead < 0x80) {
      units.push_back(static_cast<char16_t>(lead));
      bytes += 1;
    } else if (lead >= 0xC2 && lead <= 0xDF && continues(bytes + 1, 0x80, 0xBF)) {
      units.push_back(static_cast<char16_t>((lead - 0xC0) * 64 + (at(bytes + 1) - 0x80)));
      bytes += 2;
    } else if (lead >= 0xE0 && lead <= 0xEF &&
               continues(bytes + 1, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF) &&
               continues(bytes + 2, 0x80, 0xBF)) {
      units.push_back(static_cast<char16_t>((lead - 0xE0) * 4096 + (at(bytes + 1) - 0x80) * 64 +
                                            (at(bytes + 2) - 0x80)));
      bytes += 3;
    } else {
      break;
    }
  }
  return units;
}

// Where Unicode's table of well-formed sequences, of one to four bytes, is
// first broken.
size_t ReferenceFirstInvalidUtf8(const std::string& text) {
  const auto at = [&](size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(text[i]));
  };
  const auto continues = [&](size_t i, unsigned low, unsigned high) {
    return i < text.size() && at(i) >= low && at(i) <= high;
  };
  size_t i = 0;
  while (i < text.size()) {
    const unsigned lead = at(i);
    size_t length = 0;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = continues(i + 1, 0x80, 0xBF) ? 2 : 0;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      const bool ok = continues(i + 1, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF) &&
                      continues(i + 2, 0x80, 0xBF);
      length = ok ? 3 : 0;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      const bool ok = continues(i + 1, lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF) &&
                      continues(i + 2, 0x80, 0xBF) && continues(i + 3, 0x80, 0xBF);
      length = ok ? 4 : 0;
    }
    if (length == 0) return i;
    i += length;
  }
  return text.size();
}

// A table like a single-byte code page's: ASCII to itself, the rest apart.
std::vector<uint16_t> SomeAsciiTable() {
  std::vector<uint16_t> table(256);
  for (unsigned byte = 0; byte < 256; ++byte) {
    table[byte] = static_cast<uint16_t>(byte < 0x80 ? byte : 0x0400 + byte * 3);
  }
  return table;
}

void ExpectAgree(const WideningLoops& loops, const std::string& text) {
  SCOPED_TRACE(::testing::PrintToString(text));
  EXPECT_EQ(loops.cTextLength(text.data(), text.size()), ReferenceCTextLength(text));

  const Utf8Measure expected = ReferenceMeasureUtf8(text);
  const Utf8Measure measure = loops.measureUtf8(text.data(), text.size());
  EXPECT_EQ(measure.bytes, expected.bytes);
  EXPECT_EQ(measure.units, expected.units);
  EXPECT_EQ(loops.findInvalidUtf8(text.data(), text.size()), ReferenceFirstInvalidUtf8(text));

  // One unit more than the text, to see that nothing is written past it.
  const std::vector<uint16_t> table = SomeAsciiTable();
  std::vector<char16_t> wide(text.size() + 1, u'#');
  const size_t widened =
      loops.widenThroughAsciiTable(text.data(), text.size(), table.data(), wide.data());
  ASSERT_EQ(widened, expected.bytes);
  for (size_t i = 0; i < widened; ++i) {
    ASSERT_EQ(wide[i], table[static_cast<unsigned char>(text[i])]) << "at " << i;
  }
  EXPECT_EQ(wide.back(), u'#');

  // As much room as the text has bytes, and less, down to none.
  for (const size_t room : {text.size(), text.size() / 2, size_t{3}, size_t{0}}) {
    SCOPED_TRACE(room);
    size_t expectedBytes = 0;
    const std::vector<char16_t> expectedUnits = ReferenceUtf8Prefix(text, room, expectedBytes);
    std::vector<char16_t> out(room + 1, u'#');
    const Utf8Widening widened = loops.widenUtf8(text.data(), text.size(), out.data(), room);
    ASSERT_EQ(widened.bytes, expectedBytes);
    ASSERT_EQ(widened.units, expectedUnits.size());
    for (size_t i = 0; i < expectedUnits.size(); ++i) {
      ASSERT_EQ(out[i], expectedUnits[i]) << "at " << i;
    }
    EXPECT_EQ(out[room], u'#');
  }
}

void ExpectAllAgree(const std::string& text) {
  {
    SCOPED_TRACE("words");
    ExpectAgree(WordWideningLoops(), text);
  }
  if (const WideningLoops* sse2 = Sse2WideningLoops()) {
    SCOPED_TRACE("SSE2");
    ExpectAgree(*sse2, text);
  }
  SCOPED_TRACE("chosen");
  ExpectAgree({CTextLength, MeasureUtf8, WidenThroughAsciiTable, WidenUtf8, FindInvalidUtf8}, text);
}

// Texts of every length up to a few blocks, ASCII but for one byte or one
// character placed at every offset in turn.
TEST(NarrowWidening, OneTellingPieceAtEveryOffset) {
  const std::string telling[] = {std::string(1, '\0'),
                                 "\x7F",
                                 "\x80",
                                 "\xBF",
                                 "\xC0",
                                 "\xC1\xBF",
                                 "\xC2\x80",
                                 "\xC3",
                                 "\xDF\xBF",
                                 "\xDF\xC0",
                                 "\xE0\xA0\x80",
                                 "\xE0\x9F\xBF",
                                 "\xE1\x80",
                                 "\xED\x9F\xBF",
                                 "\xED\xA0\x80",
                                 "\xEF\xBF\xBF",
                                 "\xF0\x9F\x98\x80",
                                 "\xF4\x8F\xBF\xBF",
                                 "\xF0\x8F\xBF\xBF",
                                 "\xF4\x90\x80\x80",
                                 "\xF0\x9F\x98",
                                 "\xF5",
                                 "\xFF"};
  for (size_t length = 0; length <= 40; ++length) {
    const std::string ascii(length, 'a');
    ExpectAllAgree(ascii);
    for (size_t offset = 0; offset <= length; ++offset) {
      for (const std::string& piece : telling) {
        ExpectAllAgree(ascii.substr(0, offset) + piece + ascii.substr(offset));
      }
    }
  }
}

// Long texts, to cross the SSE2 loop's emptying of its counters.
TEST(NarrowWidening, LongTexts) {
  for (const size_t length :
       {size_t{255 * 16 - 1}, size_t{255 * 16}, size_t{255 * 16 + 17}, size_t{10000}}) {
    std::string text;
    while (text.size() < length) text += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ";
    text.resize(length);
    ExpectAllAgree(text);
    ExpectAllAgree(std::string(length, '\x80'));
    ExpectAllAgree(std::string(length, '\xF4'));
    std::string twoByteCharacters;
    while (twoByteCharacters.size() < length) twoByteCharacters += "\xC3\xBC";
    ExpectAllAgree(twoByteCharacters);
  }
}

TEST(NarrowWidening, RandomBytes) {
  std::mt19937 random(12);
  // Mostly ASCII with some bytes of every kind, as request text is, and
  // NULs rare enough that long texts survive them.
  std::uniform_int_distribution<int> kind(0, 99);
  std::uniform_int_distribution<int> highByte(0x80, 0xFF);
  std::uniform_int_distribution<int> asciiByte(0x01, 0x7F);
  std::uniform_int_distribution<size_t> length(0, 200);
  for (int round = 0; round < 2000; ++round) {
    std::string text(length(random), '\0');
    for (char& c : text) {
      const int which = kind(random);
      c = static_cast<char>(which == 0 ? 0 : which < 20 ? highByte(random) : asciiByte(random));
    }
    ExpectAllAgree(text);
  }
}

}  // namespace
}  // namespace zb
