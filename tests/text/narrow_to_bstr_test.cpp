/*
 * Checks narrow text converted to a BSTR: a table of inputs with their exact results, the default
 * conversion against an explicit one in the code page GetACP reports, and malformed UTF-8, which
 * must raise a NarrowFailure. Results are held in an OwnedBstr while they are examined.
 */
#include "text/narrow_to_bstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/failures.h"
#include "support/row_names.h"
#include "text/owned_bstr.h"

namespace zb {
namespace {

struct ConversionCase {
  const char* name;
  UINT codePage;
  const char* input;
  const wchar_t* expected;  // null: a null BSTR is expected
};

// Null and empty input are separate rows because their results differ: a null BSTR against a
// non-null one of length 0. The row with every UTF-8 length turns 1 + 2 + 3 + 4 = 10 bytes into 1
// + 1 + 1 + 2 = 5 units, the last character needing a surrogate pair.
const ConversionCase kConversionCases[] = {
    {"null gives null", CP_ACP, nullptr, nullptr},
    {"empty gives an empty string", CP_ACP, "", L""},
    {"three letters", CP_ACP, "abc", L"abc"},
    {"western letters", 1252, "\xE9t\xE9 \x80", L"\u00E9t\u00E9 \u20AC"},
    {"two bytes make one character", 932, "\x82\xA0\x82\xA2", L"\u3042\u3044"},
    {"utf8 of every length", CP_UTF8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     L"a\u00E9\u20AC\U0001F600"},
    {"utf8 null gives null", CP_UTF8, nullptr, nullptr},
    {"utf8 empty", CP_UTF8, "", L""},
};

class NarrowToBstrTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(NarrowToBstrTest, ConvertsWholeInput) {
  const ConversionCase& row = GetParam();
  OwnedBstr result(NarrowToBstrInCodePage(row.input, row.codePage));
  // Must return here, as wcslen below cannot take a null pointer.
  if (!row.expected) {
    EXPECT_EQ(result.get(), nullptr);
    return;
  }
  ASSERT_NE(result.get(), nullptr);
  EXPECT_EQ(SysStringLen(result.get()), std::wcslen(row.expected));
  EXPECT_EQ(BstrText(result.get()), row.expected);
  EXPECT_EQ(result.get()[SysStringLen(result.get())], L'\0');
}

INSTANTIATE_TEST_SUITE_P(Cases, NarrowToBstrTest, ::testing::ValuesIn(kConversionCases),
                         zb_test::RowName());

TEST(NarrowToBstr, UsesTheSystemAnsiCodePage) {
  // Every byte above 0x7F, so a conversion in another code page would differ
  // somewhere.
  std::string allHighBytes;
  // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
  // not end.
  for (int c = 0x80; c <= 0xFF; ++c) allHighBytes += static_cast<char>(c);
  OwnedBstr viaDefault(NarrowToBstr(allHighBytes.c_str()));
  OwnedBstr viaAcp(NarrowToBstrInCodePage(allHighBytes.c_str(), GetACP()));
  ASSERT_NE(viaDefault.get(), nullptr);
  ASSERT_NE(viaAcp.get(), nullptr);
  EXPECT_EQ(BstrText(viaDefault.get()), BstrText(viaAcp.get()));
}

TEST(NarrowToBstr, InvalidUtf8IsRefusedNotReplaced) {
  const char* const invalid[] = {
      "\xC3(",         // lead byte without its continuation
      "ab\xE2\x82",    // truncated at the end
      "\x80",          // lone continuation byte
      "\xED\xA0\x80",  // encoded surrogate
      "\xC0\xAF",      // overlong
  };
  for (const char* input : invalid) {
    SCOPED_TRACE(::testing::PrintToString(std::string(input)));
    try {
      // Reached without an exception, the test fails on the next line and reports the length.
      OwnedBstr leaked(NarrowToBstrInCodePage(input, CP_UTF8));
      ADD_FAILURE() << "converted to " << SysStringLen(leaked.get()) << " characters";
    } catch (const NarrowFailure& message) {
      EXPECT_STREQ(message.text, "Interal error: Unable to convert input.");
    }
  }
}

}  // namespace
}  // namespace zb
