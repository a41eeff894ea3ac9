/*
 * Checks the scanning of markup text for elements by position. ScanElementSpans gives named,
 * half-open ranges, which SpanText cuts out again for comparison, and FindRootElement gives the
 * offset of the root or npos. The texts put angle brackets in quotes, comments, processing
 * instructions and CDATA, where they must not count as elements.
 */
#include "element_spans.h"

#include <gtest/gtest.h>

#include <string>

namespace zsim {
namespace {

std::wstring SpanText(std::wstring_view text, const ElementSpan& span) {
  return std::wstring(text.substr(span.begin, span.end - span.begin));
}

TEST(ElementSpansTest, FindsEveryElementInDocumentOrder) {
  const std::wstring text =
      L"<a x='>'><!-- <c></c> --><b y=\"/>\"/><?pi <d/> ?><e><![CDATA[<f>]]></e></a>";
  const std::vector<ElementSpan> spans = ScanElementSpans(text);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].name, L"a");
  EXPECT_EQ(SpanText(text, spans[0]), text);
  EXPECT_EQ(spans[1].name, L"b");
  EXPECT_EQ(SpanText(text, spans[1]), L"<b y=\"/>\"/>");
  EXPECT_EQ(spans[2].name, L"e");
  EXPECT_EQ(SpanText(text, spans[2]), L"<e><![CDATA[<f>]]></e>");
}

TEST(ElementSpansTest, NamesEndAtWhiteSpaceSlashOrBracket) {
  const std::wstring text = L"<a\r\nk='1'><b/><c\t/></a >";
  const std::vector<ElementSpan> spans = ScanElementSpans(text);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].name, L"a");
  EXPECT_EQ(spans[0].end, text.size());
  EXPECT_EQ(spans[1].name, L"b");
  EXPECT_EQ(spans[2].name, L"c");
}

TEST(ElementSpansTest, RootFollowsAPrologOnly) {
  struct Row {
    const wchar_t* text;
    size_t root;
  };
  // Each offset counts what stands before the root: 22 characters of XML declaration and 35 of
  // DOCTYPE make 57. Leading text, a second DOCTYPE, a CDATA section or an unterminated comment
  // leaves no root.
  const Row rows[] = {
      {L"<ZVXML/>", 0},
      {L"<?xml version=\"1.0\" ?><!DOCTYPE ZVXML PUBLIC '-//X//EN' ><ZVXML/>", 57},
      {L"\r\n <!-- c --><!DOCTYPE a [<!ELEMENT a ANY>]>\n<a/>", 45},
      {L"text<ZVXML/>", std::wstring_view::npos},
      {L"<!DOCTYPE a><!DOCTYPE a><a/>", std::wstring_view::npos},
      {L"<![CDATA[x]]><a/>", std::wstring_view::npos},
      {L"<!-- unterminated", std::wstring_view::npos},
      {L"", std::wstring_view::npos},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(FindRootElement(row.text), row.root);
  }
}

}  // namespace
}  // namespace zsim
