/*
 * Checks the conversions of wide text into an owned narrow buffer, for a given code page, for the
 * system's ANSI code page and for UTF-8. The code page forms put a default character where one is
 * missing, while the UTF-8 form must be lossless and throws on text that is not valid UTF-16. In
 * all of them null input gives an empty text and not a null buffer.
 */
#include "text/wide_to_narrow_buffer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/failures.h"

namespace zb {
namespace {

// Reads up to the first NUL and needs a buffer that is not null, so the table tests assert that
// first.
std::string TextOf(const NarrowBuffer& buffer) { return std::string(buffer.get()); }

struct CodePageCase {
  const char* name;
  UINT codePage;
  const wchar_t* input;
  std::string expected;
};

// The UTF-8 row has eight characters of three bytes each: 24 bytes and a terminator, where two
// bytes a character would leave room for only 16.
const CodePageCase kCodePageCases[] = {
    {"null gives empty text", 1252, nullptr, ""},
    {"empty", 1252, L"", ""},
    {"western letters", 1252, L"caf\u00E9 \u20AC", "caf\xE9 \x80"},
    {"missing characters become the default", 1252, L"a\u4E00b", "a?b"},
    {"double byte code page", 932, L"\u3042\u3044", "\x82\xA0\x82\xA2"},
    // Three bytes for every character: more than two bytes a character must
    // still come out whole and terminated.
    {"three bytes a character", CP_UTF8, L"\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC",
     "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
     "\xE2\x82\xAC"},
};

TEST(WideToNarrowBuffer, ConvertsInTheGivenCodePage) {
  for (const CodePageCase& row : kCodePageCases) {
    SCOPED_TRACE(row.name);
    NarrowBuffer buffer = WideToNarrowBufferInCodePage(row.input, row.codePage);
    ASSERT_NE(buffer.get(), nullptr);
    EXPECT_EQ(TextOf(buffer), row.expected);
  }
}

TEST(WideToNarrowBuffer, LongTextOfWideCharactersComesOutWhole) {
  std::wstring input(100000, L'\u20AC');
  NarrowBuffer buffer = WideToNarrowBufferInCodePage(input.c_str(), CP_UTF8);
  ASSERT_EQ(std::strlen(buffer.get()), 3 * input.size());
  // Starts reading at byte 299997 of 300000, so it sees just the last character and shows that the
  // end is neither cut nor left without a terminator.
  EXPECT_EQ(std::string(buffer.get() + 3 * (input.size() - 1)), "\xE2\x82\xAC");
}

TEST(WideToNarrowBuffer, UsesTheSystemAnsiCodePage) {
  std::wstring allLatin;
  for (wchar_t c = 0x80; c <= 0x17F; ++c) allLatin += c;
  // Compares with an explicit call for GetACP() instead of fixed bytes, so the test holds whatever
  // code page the machine uses.
  EXPECT_EQ(TextOf(WideToNarrowBuffer(allLatin.c_str())),
            TextOf(WideToNarrowBufferInCodePage(allLatin.c_str(), GetACP())));
  EXPECT_EQ(TextOf(WideToNarrowBuffer(nullptr)), "");
}

struct Utf8Case {
  const char* name;
  const wchar_t* input;
  std::string expected;
};

// The surrogate pair is two wide characters but one code point, which gives four bytes. Its
// literal is split before the "b", which would otherwise be read as one more hex digit.
const Utf8Case kUtf8Cases[] = {
    {"null gives empty text", nullptr, ""},
    {"empty", L"", ""},
    {"ascii", L"<ZVXML>", "<ZVXML>"},
    {"two bytes", L"caf\u00E9", "caf\xC3\xA9"},
    {"three bytes", L"\u20AC\u4E00", "\xE2\x82\xAC\xE4\xB8\x80"},
    {"surrogate pair", L"a\U0001F600b",
     "a\xF0\x9F\x98\x80"
     "b"},
};

TEST(WideToUtf8Buffer, CopiesLosslessly) {
  for (const Utf8Case& row : kUtf8Cases) {
    SCOPED_TRACE(row.name);
    NarrowBuffer buffer = WideToUtf8Buffer(row.input);
    ASSERT_NE(buffer.get(), nullptr);
    EXPECT_EQ(TextOf(buffer), row.expected);
    if (!row.input) continue;
    wchar_t back[64] = {};
    // The flag makes decoding fail on malformed bytes instead of replacing them. The length -1
    // includes the terminator, so a row may have at most 63 wide characters.
    ASSERT_GT(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, buffer.get(), -1, back, 64), 0);
    EXPECT_EQ(std::wstring(back), row.input);
  }
}

TEST(WideToUtf8Buffer, RefusesUnpairedSurrogates) {
  // A surrogate is valid only as a high one directly followed by a low one. In the last row the
  // second and third do form a pair, but the first has no partner, so the whole text is refused.
  const struct {
    const char* name;
    const wchar_t* input;
  } kInvalid[] = {
      {"lone high", L"a\xD800z"},           {"lone low", L"a\xDC00z"},
      {"high at the end", L"ab\xD83D"},     {"low before high", L"\xDE00\xD83D"},
      {"two highs", L"\xD83D\xD83D\xDE00"},
  };
  for (const auto& row : kInvalid) {
    SCOPED_TRACE(row.name);
    try {
      NarrowBuffer buffer = WideToUtf8Buffer(row.input);
      ADD_FAILURE() << "converted to " << ::testing::PrintToString(TextOf(buffer));
    } catch (const NarrowFailure& message) {
      EXPECT_STREQ(message.text, "Internal error: The request text is not valid UTF-16.");
    }
  }
}

}  // namespace
}  // namespace zb
