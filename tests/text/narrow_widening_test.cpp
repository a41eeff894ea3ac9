// The block loops against plain byte loops, with the byte that matters at
// every offset of texts longer than a few blocks, so that each block edge and
// each tail length is met.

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

size_t ReferenceAsciiRun(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

void ExpectAgree(const WideningLoops& loops, const std::string& text) {
  SCOPED_TRACE(::testing::PrintToString(text));
  EXPECT_EQ(loops.cTextLength(text.data(), text.size()), ReferenceCTextLength(text));

  const Utf8Measure expected = ReferenceMeasureUtf8(text);
  const Utf8Measure measure = loops.measureUtf8(text.data(), text.size());
  EXPECT_EQ(measure.bytes, expected.bytes);
  EXPECT_EQ(measure.units, expected.units);

  // One unit more than the text, to see that nothing is written past the run.
  std::vector<char16_t> wide(text.size() + 1, u'#');
  const size_t run = loops.widenAsciiRun(text.data(), text.size(), wide.data());
  ASSERT_EQ(run, ReferenceAsciiRun(text));
  for (size_t i = 0; i < run; ++i) {
    ASSERT_EQ(wide[i], static_cast<char16_t>(static_cast<unsigned char>(text[i]))) << "at " << i;
  }
  for (size_t i = run; i < wide.size(); ++i) ASSERT_EQ(wide[i], u'#') << "at " << i;
}

// Every set of loops this machine can run, and the one the library chose.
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
  ExpectAgree({CTextLength, MeasureUtf8, WidenAsciiRun}, text);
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
  }
}

// Texts of every length up to a few blocks, ASCII but for one byte placed at
// every offset in turn.
TEST(NarrowWidening, OneTellingByteAtEveryOffset) {
  const unsigned char telling[] = {0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xC3,
                                   0xE2, 0xEF, 0xF0, 0xF4, 0xFF};
  for (size_t length = 0; length <= 40; ++length) {
    const std::string ascii(length, 'a');
    ExpectAllAgree(ascii);
    for (size_t offset = 0; offset < length; ++offset) {
      for (const unsigned char byte : telling) {
        std::string text = ascii;
        text[offset] = static_cast<char>(byte);
        ExpectAllAgree(text);
      }
    }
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
