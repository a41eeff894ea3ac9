#include "request_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zvimport {
namespace {

const std::string kHeader =
    "<?xml version=\"1.0\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = \"stopOnError\">";
const std::string kEnd = "\n</ZVXMLMsgsRq>\n</ZVXML>\n";

std::string Customer(int id) {
  return "\n<CustomerAddRq requestID = \"" + std::to_string(id) + "\"><CustomerAdd><Name>C" +
         std::to_string(id) + "</Name></CustomerAdd></CustomerAddRq>";
}

std::string Customers(int first, int count) {
  std::string text;
  for (int id = first; id < first + count; ++id) text += Customer(id);
  return text;
}

const std::string kEndOfBlockMessage =
    "Internal error: Unable to find the end of the xml block.  Perhaps the file is incomplete or "
    "corrupt.";

struct CheckCase {
  const char* name;
  std::string document;
  // Sound documents.
  std::vector<ElementTally> elements;
  int64_t chunks;
  // Damaged ones: the message, the element it stopped in (0: the header),
  // that element's name and the offset of its "<" (-1: none).
  std::string message;
  int32_t failedElement;
  std::string failedName;
  int64_t failedStart;
};

std::vector<CheckCase> Cases() {
  const std::string cut = kHeader + Customers(1, 150) + "\n<VendorAddRq><VendorAdd><Name>Ö";
  const std::string broken = kHeader + Customers(1, 2) +
                             "\n<InvoiceAddRq><InvoiceAdd></InvoiceAdd></InvoiceAddRQ>" +
                             Customers(3, 5) + kEnd;
  return {
      {"empty request block", kHeader + kEnd, {}, 0, "", 0, "", -1},
      {"mixed kinds in order of first appearance",
       kHeader + Customer(1) + "\n<VendorAddRq><VendorAdd/></VendorAddRq>" + Customer(2) + kEnd,
       {{"CustomerAddRq", 2}, {"VendorAddRq", 1}},
       1,
       "",
       0,
       "",
       -1},
      {"exactly 100 elements make one chunk",
       kHeader + Customers(1, 100) + kEnd,
       {{"CustomerAddRq", 100}},
       1,
       "",
       0,
       "",
       -1},
      {"250 elements make three chunks",
       kHeader + Customers(1, 250) + kEnd,
       {{"CustomerAddRq", 250}},
       3,
       "",
       0,
       "",
       -1},
      // A document that simply stops was cut short: nothing of it is sound.
      {"data that stops between elements is damaged",
       kHeader + Customers(1, 3),
       {},
       0,
       kEndOfBlockMessage,
       4,
       "",
       -1},
      {"no header",
       "<ZVXML></ZVXML>",
       {},
       0,
       "Internal error: Unable to find the header of the xml file.  Perhaps the file is "
       "incomplete or corrupt.",
       0,
       "",
       -1},
      {"header without its end",
       "<ZVXML><ZVXMLMsgsRq onError",
       {},
       0,
       "Internal error: Unable to find the end of the header in the xml file.  Perhaps the file is "
       "incomplete or corrupt.",
       0,
       "",
       -1},
      // The elements read before the failure in the same chunk never made a chunk.
      {"cut right after a \"<\"",
       kHeader + Customers(1, 2) + "\n<",
       {},
       0,
       "Internal error: Unable to read tag from xml file, end-of-file encountered before opening "
       "bracket.  Perhaps the file is incomplete or corrupt.",
       3,
       "",
       static_cast<int64_t>(kHeader.size() + Customers(1, 2).size() + 1)},
      {"cut inside a name",
       kHeader + Customer(1) + "\n<Invoi",
       {},
       0,
       "Internal error: Unable to read tag from xml file.  Perhaps the file is incomplete or "
       "corrupt.",
       2,
       "Invoi",
       static_cast<int64_t>(kHeader.size() + Customer(1).size() + 1)},
      {"cut inside the 151st element",
       cut,
       {{"CustomerAddRq", 100}},
       1,
       kEndOfBlockMessage,
       151,
       "VendorAddRq",
       static_cast<int64_t>(kHeader.size() + Customers(1, 150).size() + 1)},
      {"misspelt closing tag runs to the end",
       broken,
       {},
       0,
       kEndOfBlockMessage,
       3,
       "InvoiceAddRq",
       static_cast<int64_t>(kHeader.size() + Customers(1, 2).size() + 1)},
      {"self-closing element takes the slash into its name",
       kHeader + "\n<CustomerAddRq/>" + Customer(2) + kEnd,
       {},
       0,
       kEndOfBlockMessage,
       1,
       "CustomerAddRq/",
       static_cast<int64_t>(kHeader.size() + 1)},
      {"a byte order mark is skipped but counted in offsets",
       "\xEF\xBB\xBF" + kHeader + Customer(1) + "\n<Cu",
       {},
       0,
       "Internal error: Unable to read tag from xml file.  Perhaps the file is incomplete or "
       "corrupt.",
       2,
       "Cu",
       static_cast<int64_t>(3 + kHeader.size() + Customer(1).size() + 1)},
  };
}

TEST(RequestCheckTest, ReportsWhatTheChunkerMakesOfEachDocument) {
  for (const CheckCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const CheckReport report =
        CheckRequestDocument(c.document.data(), static_cast<int64_t>(c.document.size()));
    EXPECT_EQ(report.size, static_cast<int64_t>(c.document.size()));
    EXPECT_EQ(report.chunkCount, c.chunks);
    ASSERT_EQ(report.elements.size(), c.elements.size());
    int64_t total = 0;
    for (size_t i = 0; i < c.elements.size(); ++i) {
      EXPECT_EQ(report.elements[i].name, c.elements[i].name);
      EXPECT_EQ(report.elements[i].count, c.elements[i].count);
      total += c.elements[i].count;
    }
    EXPECT_EQ(report.elementCount, total);
    if (c.message.empty()) {
      EXPECT_FALSE(report.failure) << report.failure->message;
      continue;
    }
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->message, c.message);
    // Every one of the chunker's failures is running out of data.
    EXPECT_EQ(report.failure->stoppedAt.offset, static_cast<int64_t>(c.document.size()));
    EXPECT_EQ(report.failure->elementIndex, c.failedElement);
    EXPECT_EQ(report.failure->elementName, c.failedName);
    if (c.failedStart < 0) {
      EXPECT_FALSE(report.failure->elementStart);
    } else {
      ASSERT_TRUE(report.failure->elementStart);
      EXPECT_EQ(report.failure->elementStart->offset, c.failedStart);
      EXPECT_EQ(c.document[static_cast<size_t>(c.failedStart)], '<');
    }
  }
}

TEST(RequestCheckTest, HeaderIsTheOneEveryChunkRepeats) {
  const std::string document = kHeader + Customer(1) + kEnd;
  const CheckReport report = CheckRequestDocument(document.data(), document.size());
  EXPECT_EQ(report.header, kHeader);
  EXPECT_EQ(report.encoding, "ANSI code page (no UTF-8 byte order mark or declaration)");
  // Header, the element with the line break before it, and the trailer.
  EXPECT_EQ(report.largestChunkBytes,
            static_cast<int64_t>(kHeader.size() + Customer(1).size() + 22));
}

TEST(RequestCheckTest, TellsHowTheEncodingWasFound) {
  const std::string declared =
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?><ZVXML><ZVXMLMsgsRq></ZVXMLMsgsRq>";
  const std::string marked = "\xEF\xBB\xBF<ZVXML><ZVXMLMsgsRq></ZVXMLMsgsRq>";
  EXPECT_EQ(CheckRequestDocument(declared.data(), declared.size()).encoding,
            "UTF-8 (declared in the XML declaration)");
  const CheckReport report = CheckRequestDocument(marked.data(), marked.size());
  EXPECT_EQ(report.encoding, "UTF-8 (byte order mark)");
  EXPECT_EQ(report.byteOrderMarkLength, 3);
  EXPECT_EQ(report.header, "<ZVXML><ZVXMLMsgsRq>");
}

TEST(RequestCheckTest, Utf16DocumentGetsAHint) {
  const std::string utf16("\xFF\xFE<\0Z\0", 6);
  const CheckReport report = CheckRequestDocument(utf16.data(), utf16.size());
  ASSERT_TRUE(report.failure);
  EXPECT_NE(report.failure->message.find("UTF-16"), std::string::npos);
}

TEST(RequestCheckTest, LineAndColumnCountCharactersInUtf8) {
  const std::string text = "ab\n\xC3\xA9\xE6\x97\xA5x";  // "ab", then "é日x" on line 2
  struct Row {
    int64_t offset;
    bool utf8;
    int64_t line;
    int64_t column;
  };
  const Row rows[] = {{0, true, 1, 1}, {2, true, 1, 3},  {3, true, 2, 1},
                      {8, true, 2, 3}, {8, false, 2, 6}, {9, true, 2, 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE("offset " + std::to_string(row.offset) + (row.utf8 ? " utf8" : " bytes"));
    const TextPosition at = PositionOf(text.data(), row.offset, row.utf8);
    EXPECT_EQ(at.offset, row.offset);
    EXPECT_EQ(at.line, row.line);
    EXPECT_EQ(at.column, row.column);
  }
}

TEST(RequestCheckTest, FormattedReportNamesTheElementAndWhereItBegins) {
  const std::string document = kHeader + Customers(1, 2) + "\n<InvoiceAddRq><InvoiceAdd>";
  const CheckReport report = CheckRequestDocument(document.data(), document.size());
  const std::string text = FormatCheckReport(report, "cut.xml");
  const int64_t start = static_cast<int64_t>(kHeader.size() + Customers(1, 2).size() + 1);
  EXPECT_NE(text.find("damaged: " + kEndOfBlockMessage), std::string::npos) << text;
  EXPECT_NE(text.find("while reading request element 3"), std::string::npos) << text;
  EXPECT_NE(text.find("request element 3 <InvoiceAddRq> begins at byte " + std::to_string(start) +
                      " (line 6, column 1)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("an import submits 0 chunks holding 0 request elements"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace zvimport
