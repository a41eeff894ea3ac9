/*
 * Checks a counter of start tags in wide text and the small pattern elements that match
 * characters, literals and sequences. The counting tests compare whole texts with an expected
 * number. The matching tests run one element several times over a text, carrying the cursor and
 * the captured text from attempt to attempt, so they also show what a failed match leaves behind.
 */
#include "text/tag_pattern.h"
#include "support/row_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace zb {
namespace {

struct CountCase {
  const char* name;
  const wchar_t* tag;
  const wchar_t* text;
  int expected;
};

// Only a bracket, the exact name and a closing bracket count, so attributes, blanks, a slash or
// another letter case give 0. After a stray bracket the search must take up again at the next one,
// not behind it. With an empty tag the thing counted is "<>": in "<><a><>x<<>" it stands at
// positions 0, 5 and 9, which gives 3.
const CountCase kCountCases[] = {
    {"empty text", L"AccountRet", L"", 0},
    {"one occurrence", L"AccountRet", L"<AccountRet>", 1},
    {"two back to back", L"AccountRet", L"<AccountRet><AccountRet>", 2},
    {"inside a response", L"AccountRet",
     L"<AccountQueryRs><AccountRet><Name>A</Name></AccountRet>\r\n<AccountRet><Name>B</Name>"
     L"</AccountRet></AccountQueryRs>",
     2},
    {"after a stray bracket", L"AccountRet", L"<<AccountRet>", 1},
    {"after two stray brackets", L"AccountRet", L"x<<<AccountRet>y", 1},
    {"with attributes", L"AccountRet", L"<AccountRet id=\"1\">", 0},
    {"blank before bracket", L"AccountRet", L"<AccountRet >", 0},
    {"self-closing", L"AccountRet", L"<AccountRet/>", 0},
    {"closing tag", L"AccountRet", L"</AccountRet>", 0},
    {"longer name", L"AccountRet", L"<AccountRetX>", 0},
    {"other letter case", L"AccountRet", L"<accountret><ACCOUNTRET>", 0},
    {"text cut inside tag", L"AccountRet", L"<AccountRe", 0},
    {"text cut before close", L"AccountRet", L"<AccountRet", 0},
    {"empty tag counts empty brackets", L"", L"<><a><>x<<>", 3},
    {"empty tag in empty text", L"", L"", 0},
    {"non-overlapping", L"a", L"<a><a>a>", 2},
    {"non-ASCII tag", L"Kont\x00f6", L"<Kont\x00f6><Konto>", 1},
};

class CountTagsTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountTagsTest, CountsStartTagsOfThatName) {
  const CountCase& c = GetParam();
  EXPECT_EQ(CountTags(c.tag, c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CountTagsTest, ::testing::ValuesIn(kCountCases),
                         zb_test::RowName());

// Null on either side counts as nothing found, whereas the table shows that an empty tag is a real
// search.
TEST(CountTagsTest, NullTextOrTagCountsNothing) {
  EXPECT_EQ(CountTags(L"AccountRet", nullptr), 0);
  EXPECT_EQ(CountTags(nullptr, L"<AccountRet>"), 0);
}

// The pattern elements that the rows below match with.
struct Patterns {
  pmre_char lt{L'<'};
  pmre_char a{L'a'};
  pmre_char gt{L'>'};
  // The length is given apart from the literal and leaves out the terminator.
  pmre_string acc{L"Acc", 3};
  pmre_string account{L"Account", 7};
  pmre_string b{L"b", 1};
  pmre_string ab{L"ab", 2};
  // The lists end with a null pointer and point at members of this same object, so the object must
  // stay in place while its expressions are used.
  pmre_op* const tagB[4] = {&lt, &b, &gt, nullptr};
  pmre_op* const abThenGt[3] = {&ab, &gt, nullptr};
  // A list with nothing but its end: an expression without elements.
  pmre_op* const none[1] = {nullptr};
  pmre_expr findTagB{tagB};
  pmre_expr findAbThenGt{abThenGt};
  pmre_expr findNothing{none};
};

// One match and where it must leave the cursor (characters from the start).
struct Attempt {
  bool matches;
  int cursorAfter;
};

// A pattern element matched once or more in a row over one text, with or
// without capture; what a row captured is checked after its last attempt.
struct MatchCase {
  const char* name;
  // Picks the element out of a Patterns object that the test builds, so the table itself holds no
  // pattern objects.
  pmre_op& (*pattern)(Patterns&);
  const wchar_t* text;
  std::vector<Attempt> attempts;
  const wchar_t* captureBefore;  // null: no capture
  // Compared only when captureBefore is set.
  const wchar_t* captureAfter;
};

// In "ab ab>" the expression first matches "ab" at 0 and captures it, then fails on the blank
// where ">" is needed. It tries again further on, captures the "ab" at 3 and matches ">" at 5,
// which leaves the cursor at 6 and "abab" captured: the failed try is not undone, and the single
// character adds nothing. In "<a><b>rest" the place found starts at 3, so the cursor ends at 6,
// and a second attempt fails without moving it.
const MatchCase kMatchCases[] = {
    {"char moves the cursor only on success",
     [](Patterns& p) -> pmre_op& { return p.lt; },
     L"<a",
     {{true, 1}, {false, 1}},
     nullptr,
     nullptr},
    {"char never matches the terminator",
     [](Patterns& p) -> pmre_op& { return p.a; },
     L"",
     {{false, 0}},
     nullptr,
     nullptr},
    {"string captures its literal on success only",
     [](Patterns& p) -> pmre_op& { return p.acc; },
     L"AccAcx",
     {{true, 3}, {false, 3}},
     L"[",
     L"[Acc"},
    {"string longer than the rest of the text fails",
     [](Patterns& p) -> pmre_op& { return p.account; },
     L"Acc",
     {{false, 0}},
     nullptr,
     nullptr},
    {"expression finds the first place and leaves the cursor behind it",
     [](Patterns& p) -> pmre_op& { return p.findTagB; },
     L"<a><b>rest",
     {{true, 6}, {false, 6}},
     nullptr,
     nullptr},
    {"captures of failed attempts stay behind",
     [](Patterns& p) -> pmre_op& { return p.findAbThenGt; },
     L"ab ab>",
     {{true, 6}},
     L"",
     L"abab"},
    {"empty expression matches any non-empty rest",
     [](Patterns& p) -> pmre_op& { return p.findNothing; },
     L"x",
     {{true, 0}},
     nullptr,
     nullptr},
    {"empty expression does not match an empty rest",
     [](Patterns& p) -> pmre_op& { return p.findNothing; },
     L"",
     {{false, 0}},
     nullptr,
     nullptr},
};

class PatternMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PatternMatchTest, MatchesAndMovesTheCursorSo) {
  const MatchCase& c = GetParam();
  // Built afresh for each row, so no row depends on what another matched.
  Patterns patterns;
  pmre_op& pattern = c.pattern(patterns);
  std::wstring captured = c.captureBefore ? c.captureBefore : L"";
  // Lives outside the loop because each attempt starts where the one before left off.
  const wchar_t* cursor = c.text;
  for (size_t i = 0; i < c.attempts.size(); ++i) {
    SCOPED_TRACE("attempt " + std::to_string(i));
    // The element appends to the string it is given, which is why a row can start with "[" and
    // expect "[Acc"; a null pointer asks for no capture.
    EXPECT_EQ(pattern.match(cursor, c.captureBefore ? &captured : nullptr), c.attempts[i].matches);
    EXPECT_EQ(cursor - c.text, c.attempts[i].cursorAfter);
  }
  if (c.captureBefore) {
    EXPECT_EQ(captured, c.captureAfter);
  }
}

INSTANTIATE_TEST_SUITE_P(Elements, PatternMatchTest, ::testing::ValuesIn(kMatchCases),
                         zb_test::RowName());

}  // namespace
}  // namespace zb
