// The check with Windows' own XML reader: what the chunker alone lets pass
// and the reader finds, and what it must accept.

#include "xml_lite_pass.h"

#include <gtest/gtest.h>

#include <string>

#include "request_check.h"

namespace zvimport {
namespace {

const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = "
    "\"stopOnError\">";
const std::string kEnd = "\n</ZVXMLMsgsRq>\n</ZVXML>\n";

std::string Customer(int id, const std::string& inside = "<Name>C</Name>") {
  return "\n<CustomerAddRq requestID = \"" + std::to_string(id) + "\"><CustomerAdd>" + inside +
         "</CustomerAdd></CustomerAddRq>";
}

std::string Customers(int first, int last) {
  std::string text;
  for (int id = first; id <= last; ++id) text += Customer(id);
  return text;
}

// |count| lines of an invoice, each naming |name|.
std::string Lines(int count, const std::string& name) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += "\n  <Line><Item>" + name + " " + std::to_string(i) +
             "</Item><Quantity>3</Quantity></Line>";
  }
  return lines;
}

int64_t Size(const std::string& text) { return static_cast<int64_t>(text.size()); }

class XmlLitePassTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xml_.ok()) << std::string(xml_.error().begin(), xml_.error().end());
  }

  CheckReport Check(const std::string& document) {
    return CheckRequestDocument(document.data(), Size(document), &xml_);
  }

  XmlLitePass xml_;
};

// The nesting the check sees to itself; what only a reader finds is the
// syntax of tags and attributes, in requests of any size.
TEST_F(XmlLitePassTest, FindsWhatOnlyAReaderFinds) {
  const std::string before = kHeader + Customers(1, 150);
  struct Row {
    const char* name;
    std::string document;
    int32_t element;  // 0: the header
    std::string message;
    int64_t notBefore;  // the damage lies at or after this byte
  };
  const Row rows[] = {
      {"an attribute without quotes",
       before + "\n<CustomerAddRq requestID = 151><CustomerAdd/></CustomerAddRq>" + kEnd, 151,
       "The request element is not well-formed XML: a quotation mark is expected", Size(before)},
      {"an attribute without quotes deep inside a request of 40 KB",
       before + Customer(151, Lines(400, "A") + "<Line number=7/>" + Lines(400, "B")) + kEnd, 151,
       // At the value, on its line of the 40 KB: the reader's place, mapped back.
       "a quotation mark is expected",
       Size(before + "\n<CustomerAddRq requestID = \"151\"><CustomerAdd>" + Lines(400, "A")) + 13},
      {"an attribute in the header without quotes",
       "<?xml version=\"1.0\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = stopOnError>" + Customers(1, 2) +
           kEnd,
       0, "The header is not well-formed XML: a quotation mark is expected", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CheckReport report = Check(row.document);
    EXPECT_TRUE(report.wellFormednessChecked);
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->elementIndex, row.element);
    EXPECT_NE(report.failure->message.find(row.message), std::string::npos)
        << report.failure->message;
    EXPECT_GE(report.failure->at.offset, row.notBefore);
    EXPECT_LE(report.failure->at.offset, Size(row.document));
    // The same documents pass a check without the reader.
    EXPECT_FALSE(CheckRequestDocument(row.document.data(), Size(row.document)).failure);
  }
}

TEST_F(XmlLitePassTest, PutsTheFaultOnItsLine) {
  const std::string before = kHeader + Customers(1, 3) + "\n<CustomerAddRq>\r\n  <CustomerAdd>\r\n";
  const std::string document =
      before + "    <Name>Caf\xC3\xA9</Nom>\r\n  </CustomerAdd>\r\n</CustomerAddRq>" + kEnd;
  const CheckReport report = Check(document);
  ASSERT_TRUE(report.failure);
  EXPECT_EQ(report.failure->elementIndex, 4);
  // On the line of the wrong end tag, not before it.
  EXPECT_EQ(report.failure->at.line, PositionOf(document.data(), Size(before), true).line);
  EXPECT_GT(report.failure->at.offset, Size(before) + 4);
}

TEST_F(XmlLitePassTest, AcceptsWhatWellFormedRequestsHold) {
  const std::string productHeader =
      "<?xml version=\"1.0\" ?><!DOCTYPE ZVXML PUBLIC '-//DOVREL//DTD ZVXML ZVD 1.0//EN' >"
      "<ZVXML><ZVXMLMsgsRq onError = \"stopOnError\">";
  const std::string ansiHeader =
      "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>";
  const struct {
    const char* name;
    std::string document;
  } rows[] = {
      {"the product's own header, with its document type", productHeader + Customer(1) + kEnd},
      {"an ANSI document that names its code page",
       ansiHeader + Customer(1, "<Name>Caf\xE9</Name>") + kEnd},
      {"references, CDATA, comments and instructions inside a request",
       kHeader +
           Customer(1,
                    "<Name>A &amp; B &#233; &lt;x&gt;</Name><![CDATA[<raw>]]><!-- c --><?pi x?>") +
           kEnd},
      {"a comment before the document element",
       "<?xml version=\"1.0\" ?>\n<!-- exported -->\n<ZVXML>\n<ZVXMLMsgsRq>" + Customer(1) + kEnd},
      {"an empty request block", kHeader + kEnd},
      // Past the few kilobytes where a reader's buffer is refilled.
      {"a request of 40 KB", kHeader + Customer(1, Lines(800, "M\xC3\xBCller")) + kEnd},
      {"an ANSI request of 40 KB", ansiHeader + Customer(1, Lines(800, "M\xFCller")) + kEnd},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CheckReport report = Check(row.document);
    EXPECT_FALSE(report.failure) << report.failure->message;
  }
}

TEST(XmlReaderFailureTextTest, SaysWhatTheCodeMeans) {
  EXPECT_EQ(XmlReaderFailureText(static_cast<HRESULT>(WC_E_ELEMENTMATCH)),
            "an end tag does not match its start tag (XmlLite 0xC00CEE3B)");
  EXPECT_EQ(XmlReaderFailureText(static_cast<HRESULT>(0xC00CEEFF)),
            "XmlLite refuses it with 0xC00CEEFF");
}

}  // namespace
}  // namespace zvimport
