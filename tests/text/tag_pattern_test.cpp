#include "text/tag_pattern.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace zb {
namespace {

struct CountCase {
  const char* name;
  const wchar_t* tag;
  const wchar_t* text;
  int expected;
};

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
                         [](const ::testing::TestParamInfo<CountCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != 0; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(CountTagsTest, NullTextOrTagCountsNothing) {
  EXPECT_EQ(CountTags(L"AccountRet", nullptr), 0);
  EXPECT_EQ(CountTags(nullptr, L"<AccountRet>"), 0);
}

TEST(PmreCharTest, MatchMovesCursorOnlyOnSuccess) {
  pmre_char lt(L'<');
  const wchar_t* text = L"<a";
  const wchar_t* cursor = text;
  EXPECT_TRUE(lt.match(cursor, nullptr));
  EXPECT_EQ(cursor, text + 1);
  EXPECT_FALSE(lt.match(cursor, nullptr));
  EXPECT_EQ(cursor, text + 1);
}

TEST(PmreCharTest, NeverMatchesTheTerminator) {
  pmre_char a(L'a');
  const wchar_t* text = L"";
  const wchar_t* cursor = text;
  EXPECT_FALSE(a.match(cursor, nullptr));
  EXPECT_EQ(cursor, text);
}

TEST(PmreStringTest, CapturesTheLiteralOnSuccessOnly) {
  pmre_string name(L"Acc", 3);
  std::wstring captured = L"[";
  const wchar_t* text = L"AccAcx";
  const wchar_t* cursor = text;
  EXPECT_TRUE(name.match(cursor, &captured));
  EXPECT_EQ(cursor, text + 3);
  EXPECT_FALSE(name.match(cursor, &captured));
  EXPECT_EQ(cursor, text + 3);
  EXPECT_EQ(captured, L"[Acc");
}

TEST(PmreStringTest, LiteralLongerThanTheRestFails) {
  pmre_string name(L"Account", 7);
  const wchar_t* text = L"Acc";
  const wchar_t* cursor = text;
  EXPECT_FALSE(name.match(cursor, nullptr));
  EXPECT_EQ(cursor, text);
}

TEST(PmreExprTest, FindsTheFirstPlaceAndLeavesCursorBehindIt) {
  pmre_char open(L'<');
  pmre_string name(L"b", 1);
  pmre_char close(L'>');
  pmre_op* const ops[] = {&open, &name, &close, nullptr};
  pmre_expr expr(ops);
  const wchar_t* text = L"<a><b>rest";
  const wchar_t* cursor = text;
  EXPECT_TRUE(expr.match(cursor, nullptr));
  EXPECT_EQ(cursor, text + 6);
  EXPECT_FALSE(expr.match(cursor, nullptr));
  EXPECT_EQ(cursor, text + 6);
}

TEST(PmreExprTest, FailedAttemptsLeaveTheirCapturesBehind) {
  pmre_string name(L"ab", 2);
  pmre_char close(L'>');
  pmre_op* const ops[] = {&name, &close, nullptr};
  pmre_expr expr(ops);
  std::wstring captured;
  const wchar_t* cursor = L"ab ab>";
  EXPECT_TRUE(expr.match(cursor, &captured));
  EXPECT_EQ(captured, L"abab");
}

TEST(PmreExprTest, EmptyElementListMatchesAnyNonEmptyRest) {
  pmre_op* const ops[] = {nullptr};
  pmre_expr expr(ops);
  const wchar_t* text = L"x";
  const wchar_t* cursor = text;
  EXPECT_TRUE(expr.match(cursor, nullptr));
  EXPECT_EQ(cursor, text);

  const wchar_t* empty = L"";
  cursor = empty;
  EXPECT_FALSE(expr.match(cursor, nullptr));
}

}  // namespace
}  // namespace zb
