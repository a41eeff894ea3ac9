/*
 * Checks how document bytes in a given code page become UTF-8 text that is fit to display. Each
 * test walks a table of named rows and compares the result with the exact bytes expected.
 * ShownText must escape control characters, while DocumentTextAsUtf8 must keep them raw. The tests
 * share no state, but some expectations depend on the platform and, on Windows, on the system's
 * code page.
 */
#include "shown_text.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using zvimport::ShownText;

TEST(ShownTextTest, ShowsControlsEscapedAndTheRestAsItIs) {
  struct Row {
    const char* name;
    std::string text;
    std::string shown;
  };
  const Row rows[] = {
      {"plain", "CustomerAddRq", "CustomerAddRq"},
      {"a title, a bell, a colour", "<!-- \x1B]0;owned\x07\x1B[2J\x1B[31m -->",
       "<!-- \\x1B]0;owned\\x07\\x1B[2J\\x1B[31m -->"},
      {"NUL, tab, line breaks", std::string("a\0b\tc\r\nd", 8), "a\\x00b\\x09c\\x0D\\x0Ad"},
      {"DEL", "a\x7F", "a\\x7F"},
      {"C1 controls",
       "\xC2\x80\xC2\x9B"
       "2J\xC2\x9F",
       "\\x80\\x9B2J\\x9F"},
      {"the right-to-left override", "abc\xE2\x80\xAEgpj.exe", "abc\\u202Egpj.exe"},
      {"marks, embeddings, isolates",
       "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9",
       "\\u061C\\u200E\\u200F\\u202A\\u2066\\u2069"},
      {"letters, a dash, a no-break space, an emoji",
       "K\xC3\xBCndigung \xE2\x80\x94\xC2\xA0\xF0\x9F\x93\x92",
       "K\xC3\xBCndigung \xE2\x80\x94\xC2\xA0\xF0\x9F\x93\x92"},
      {"a byte that is no UTF-8", "K\xFCndigungAddRq", "K\\xFCndigungAddRq"},
      {"an overlong NUL", "a\xC0\x80z", "a\\xC0\\x80z"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"a cut sequence", "ab\xE2\x80", "ab\\xE2\\x80"},
      {"an overlong ESC", "\xC0\x9B", "\\xC0\\x9B"},
  };
  for (const Row& row : rows) {
    // Adds the row's name to a failure message, since all rows share one assertion.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ShownText(row.text, 65001), row.shown);
  }
}

TEST(ShownTextTest, ShowsAnAnsiDocumentInItsCodePage) {
#ifdef _WIN32
  // Code page 0 means the system's ANSI page on Windows, so the rows hold for it only where that
  // page is 1252.
  if (GetACP() != 1252) GTEST_SKIP() << "the rows are Windows-1252";
#endif
  struct Row {
    const char* name;
    std::string text;
    std::string shown;
  };
  const Row rows[] = {
      {"a letter above ASCII", "K\xFCndigungAddRq", "K\xC3\xBCndigungAddRq"},
      {"the euro sign and quotation marks", "\x80 \x84\x93",
       "\xE2\x82\xAC \xE2\x80\x9E\xE2\x80\x9C"},
      // 0x9B is a quotation mark in the code page, not the C1 control.
      {"0x9B", "\x9B", "\xE2\x80\xBA"},
      {"controls", "\x1B[2J\x07\x7F", "\\x1B[2J\\x07\\x7F"},
      {"a byte of no character", "\x81", "\\x81"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both 0 and 1252 must give the same text, on other platforms too.
    EXPECT_EQ(ShownText(row.text, 0), row.shown);
    EXPECT_EQ(ShownText(row.text, 1252), row.shown);
  }
}

// A document read in a declared code page is shown in it, and as UTF-8 where
// the output escapes controls itself.
TEST(ShownTextTest, ShowsADocumentInTheCodePageItIsReadIn) {
  struct Row {
    const char* name;
    std::string text;
    uint32_t codePage;
    std::string shown;
    std::string utf8;
  };
  const Row rows[] = {
      {"UTF-8 as it is", "K\xC3\xBCndigung\x1B", 65001, "K\xC3\xBCndigung\\x1B",
       "K\xC3\xBCndigung\x1B"},
      {"Windows-1252, controls kept for the JSON", "K\xFCndigung\x1B", 1252,
       "K\xC3\xBCndigung\\x1B", "K\xC3\xBCndigung\x1B"},
#ifdef _WIN32
      {"Windows-1251", "\xCF\xE5\xF2\xF0\xEE\xE2", 1251,
       "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2",
       "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2"},
      {"Shift_JIS", "\x93\xFA\x96\x7B", 932, "\xE6\x97\xA5\xE6\x9C\xAC",
       "\xE6\x97\xA5\xE6\x9C\xAC"},
#else
      // Without the system's tables, what cannot be read is shown as bytes.
      {"Windows-1251", "\xCF\xE5", 1251, "\\xCF\\xE5", "\\xCF\\xE5"},
#endif
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ShownText(row.text, row.codePage), row.shown);
    // For the 1252 row, byte FC becomes C3 BC in both results, but 1B stays a single raw byte only
    // here.
    EXPECT_EQ(zvimport::DocumentTextAsUtf8(row.text, row.codePage), row.utf8);
  }
}

}  // namespace
