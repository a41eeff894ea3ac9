#include "product/request_status.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(AsksToStopOnErrorTest, ReadsTheRequestBlocksStartTag) {
  const struct {
    const char* header;
    bool stops;
  } kCases[] = {
      {R"(<?xml version="1.0" ?><ZVXML><ZVXMLMsgsRq onError="stopOnError">)", true},
      {R"(<ZVXML><ZVXMLMsgsRq onError='stopOnError'>)", true},
      {"<ZVXML>\n<ZVXMLMsgsRq\n  onError \t=\r\n  \"stopOnError\" >", true},
      {R"(<ZVXML><ZVXMLMsgsRq requestID="7" onError = 'stopOnError'>)", true},
      {R"(<ZVXML><ZVXMLMsgsRq onError="continueOnError">)", false},
      {R"(<ZVXML><ZVXMLMsgsRq>)", false},
      {R"(<ZVXML><ZVXMLMsgsRq onError="stopOnErrors">)", false},
      {R"(<ZVXML><ZVXMLMsgsRq onError="StopOnError">)", false},
      // Another attribute's value or name does not count.
      {R"(<ZVXML><ZVXMLMsgsRq note="onError=stopOnError">)", false},
      {R"(<ZVXML><ZVXMLMsgsRq xonError="stopOnError">)", false},
      // The request block's own tag only, not one before it.
      {R"(<ZVXML onError="stopOnError"><ZVXMLMsgsRq>)", false},
      {R"(<!-- onError="stopOnError" --><ZVXML><ZVXMLMsgsRq>)", false},
      // A header that ends at a ">" inside a value reads what it holds.
      {R"(<ZVXML><ZVXMLMsgsRq onError="stopOnError" note="a>)", true},
      {R"(<ZVXML><ZVXMLMsgsRq note="a>)", false},
      {"", false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.header);
    EXPECT_EQ(zb::AsksToStopOnError(row.header), row.stops);
  }
}

TEST(FindErrorStatusTest, FindsTheFirstResponseThatSaysError) {
  const struct {
    const wchar_t* response;
    std::optional<std::wstring> message;
  } kCases[] = {
      {L"<ZVXML><ZVXMLMsgsRs>"
       L"<CustomerAddRs statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">"
       L"</CustomerAddRs>"
       L"<CustomerAddRs statusCode=\"3120\" statusSeverity=\"Error\" "
       L"statusMessage=\"The request holds no CustomerAdd element.\"></CustomerAddRs>"
       L"</ZVXMLMsgsRs></ZVXML>",
       L"The request holds no CustomerAdd element."},
      {L"<A statusSeverity=\"Info\" statusMessage=\"ok\"/><B statusSeverity=\"Warn\" "
       L"statusMessage=\"careful\"></B>",
       std::nullopt},
      // Blanks around "=", either quote, any attribute order.
      {L"<A statusMessage = 'first' statusCode='9'\n statusSeverity\t=\t'Error'>", L"first"},
      // The first of two errors.
      {L"<A statusSeverity=\"Error\" statusMessage=\"one\"/><B statusSeverity=\"Error\" "
       L"statusMessage=\"two\"/>",
       L"one"},
      // References resolved; ">" inside a value does not end the tag.
      {L"<A statusMessage=\"a &lt;b&gt; &amp; &quot;c&quot; &#65;&#x42; &apos;x&apos; &bogus; >\" "
       L"statusSeverity=\"Error\">",
       L"a <b> & \"c\" AB 'x' &bogus; >"},
      // An error without a message still stops.
      {L"<A statusSeverity=\"Error\">", L""},
      // Only the attribute itself counts: not its text, a comment or CDATA.
      {L"<A statusSeverity=\"Info\" statusMessage=\"statusSeverity=&quot;Error&quot;\">"
       L"<!-- <B statusSeverity=\"Error\"> --><![CDATA[<C statusSeverity=\"Error\">]]>"
       L"<D>statusSeverity=\"Error\"</D>",
       std::nullopt},
      {L"", std::nullopt},
      // Cut off inside a tag: nothing read as an error by accident.
      {L"<A statusSeverity=\"Err", std::nullopt},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(testing::Message() << row.response);
    EXPECT_EQ(zb::FindErrorStatus(row.response), row.message);
  }
}

// Exporters and the product's versions spell the severity as they please;
// under stopOnError a refusal read as anything else would let the import go
// on past it.
TEST(FindErrorStatusTest, ReadsTheSeverityHoweverItIsSpelt) {
  const struct {
    const wchar_t* severity;
    bool refuses;
  } kCases[] = {
      {L"Error", true},
      {L"ERROR", true},
      {L"error", true},
      {L"eRrOr", true},
      {L"Error ", true},
      {L" Error", true},
      {L"\t\r\n Error \n", true},
      {L"&#69;rror", true},
      {L"&#x45;RROR", true},
      {L"Err&#111;r", true},
      {L"&#32;Error&#x9;", true},
      {L"Info", false},
      {L"Warn", false},
      {L"", false},
      {L"Errors", false},
      {L"Error.", false},
      {L"Err or", false},
      {L"No Error", false},
      {L"&#69;rro", false},
      // Only ASCII letters fold: a fullwidth E is another letter.
      {L"\uFF25rror", false},
      // Blanks are XML's only: a no-break space is part of the value.
      {L"\u00A0Error", false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(testing::Message() << "severity \"" << row.severity << "\"");
    const std::wstring response = std::wstring(L"<CustomerAddRs statusSeverity=\"") + row.severity +
                                  L"\" statusMessage=\"refused &amp; why\"/>";
    const std::optional<std::wstring> refusal = zb::FindErrorStatus(response);
    EXPECT_EQ(refusal.has_value(), row.refuses);
    if (refusal) {
      EXPECT_EQ(*refusal, L"refused & why");
    }
  }
}

}  // namespace
