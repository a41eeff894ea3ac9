// The first pass over a document: it fails exactly where and how reading the
// document chunk by chunk fails, however late in the document the damage
// lies, leaves its source where it found it, and learns whether a file that
// declares UTF-8 is UTF-8.

#include "segmentation/request_document_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/failures.h"
#include "segmentation/xml_chunker.h"
#include "support/chunking_outcome.h"

namespace zb {
namespace {

constexpr char kHeader[] =
    "<?xml version=\"1.0\" ?>\r\n<ZVXML>\r\n<ZVXMLMsgsRq onError = \"stopOnError\">";
constexpr char kUtf8Header[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ZVXML>\r\n<ZVXMLMsgsRq onError = "
    "\"stopOnError\">";
constexpr char kEnd[] = "\r\n</ZVXMLMsgsRq>\r\n</ZVXML>\r\n";
constexpr char kUnableToConvert[] = "Interal error: Unable to convert input.";

std::string Element(int n, const std::string& name = "Kunde") {
  return "\r\n  <CustomerAddRq requestID = \"" + std::to_string(n) + "\"><Name>" + name + " " +
         std::to_string(n) + "</Name></CustomerAddRq>";
}

std::string Elements(int first, int last) {
  std::string text;
  for (int n = first; n <= last; ++n) text += Element(n);
  return text;
}

struct Failure {
  std::string text;
  std::optional<int64_t> offset;
};

std::optional<Failure> Scan(const std::string& document, size_t windowBytes,
                            RequestEncodingChoice* encoding = nullptr) {
  XmlBufferChunkerInput source(document.data(), static_cast<int32_t>(document.size()), windowBytes);
  try {
    ScanRequestDocument(source, encoding);
  } catch (const NarrowFailure& failure) {
    return Failure{failure.text, failure.byteOffset};
  }
  // Where it found it: at the start.
  EXPECT_EQ(source.GetPosition(), 0);
  return std::nullopt;
}

struct DamageCase {
  const char* name;
  std::string document;
};

// Damage after the first chunks, where an import used to have submitted
// those before it failed, and the damage kinds of the chunker at the start.
const DamageCase kDamage[] = {
    {"NUL after element 240 of 250",
     kHeader + Elements(1, 240) + std::string(1, '\0') + Elements(241, 250) + kEnd},
    {"data ending inside element 301", kHeader + Elements(1, 300) + Element(301).substr(0, 40)},
    {"data ending inside the name of element 130",
     kHeader + Elements(1, 129) + "\r\n  <CustomerAdd"},
    {"data ending right after the bracket of element 170", kHeader + Elements(1, 169) + "\r\n  <"},
    {"self-closing element after element 240",
     kHeader + Elements(1, 240) + "\r\n  <CustomerAddRq/>" + Elements(241, 250) + kEnd},
    {"comment between elements 150 and 151",
     kHeader + Elements(1, 150) + "<!-- later -->" + Elements(151, 160) + kEnd},
    {"no header", Elements(1, 5) + kEnd},
    {"header without its end", std::string("<ZVXML><ZVXMLMsgsRq onError")},
    {"NUL in the header", std::string("<ZVXML>\0<ZVXMLMsgsRq>", 21) + Elements(1, 2) + kEnd},
};

class ScanDamageTest : public ::testing::TestWithParam<DamageCase> {};

// The scan throws what the import's own reading would have thrown, at the
// same offset, through any window size.
TEST_P(ScanDamageTest, FailsAsChunkingFails) {
  const std::string& document = GetParam().document;
  XmlBufferChunkerInput reference(document.data(), static_cast<int32_t>(document.size()));
  XmlChunker chunker(reference);
  const zb_test::ChunkingOutcome outcome = zb_test::ChunkAll(chunker, reference);
  ASSERT_TRUE(outcome.failure.has_value());
  for (const size_t windowBytes :
       {size_t{1}, size_t{7}, size_t{4096}, XmlBufferChunkerInput::kWholeBuffer}) {
    SCOPED_TRACE(windowBytes);
    const std::optional<Failure> failure = Scan(document, windowBytes);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->text, *outcome.failure);
    EXPECT_EQ(failure->offset, outcome.failureOffset);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ScanDamageTest, ::testing::ValuesIn(kDamage),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != 0; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// Sound documents pass, and their reading afterwards is the same as without
// the scan.
TEST(ScanRequestDocumentTest, LeavesASoundDocumentToBeReadAsBefore) {
  for (const std::string& document :
       {kHeader + Elements(1, 250) + kEnd, kHeader + Elements(1, 100) + kEnd,
        std::string(kHeader) + kEnd, kHeader + Elements(1, 3) + "</ZVXMLMsgsRq>"}) {
    XmlBufferChunkerInput plain(document.data(), static_cast<int32_t>(document.size()), 5);
    XmlChunker plainChunker(plain);
    const zb_test::ChunkingOutcome expected = zb_test::ChunkAll(plainChunker, plain);

    XmlBufferChunkerInput scanned(document.data(), static_cast<int32_t>(document.size()), 5);
    ScanRequestDocument(scanned, nullptr);
    XmlChunker chunker(scanned);
    EXPECT_EQ(zb_test::ChunkAll(chunker, scanned), expected);
  }
}

TEST(ScanRequestDocumentTest, StartsAndEndsWhereTheSourceStood) {
  const std::string document = "\xEF\xBB\xBF" + (kHeader + Elements(1, 120) + kEnd);
  XmlBufferChunkerInput source(document.data(), static_cast<int32_t>(document.size()), 64);
  source.Skip(3);
  ScanRequestDocument(source, nullptr);
  EXPECT_EQ(source.GetPosition(), 3);
  EXPECT_EQ(source.ReadByte(), '<');
}

// A file that declares UTF-8 but holds a byte that is not: read whole in the
// ANSI code page, and the offset of the first such byte is kept, wherever
// it lies.
TEST(ScanRequestDocumentTest, FallsBackToAnsiForADeclaredUtf8ThatIsNot) {
  struct Row {
    const char* name;
    std::string document;
    char firstInvalid;  // the first byte that is not UTF-8, at its first place; 0 for none
  };
  const std::string before = kUtf8Header + Elements(1, 150);
  const std::string lateElement = Element(151, "Ren\xE9");
  const Row rows[] = {
      {"0xE9 in element 151 of 200", before + lateElement + Elements(152, 200) + kEnd, '\xE9'},
      {"0xE9 in the header",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- Ren\xE9 --><ZVXML><ZVXMLMsgsRq>" +
           Elements(1, 2) + kEnd,
       '\xE9'},
      {"a cut character at the end of a name", before + Element(151, "x\xC3") + kEnd, '\xC3'},
      {"valid UTF-8 everywhere", before + Element(151, "Ren\xC3\xA9") + kEnd, 0},
      {"characters of two, three and four bytes",
       before + Element(151, "R\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80") + kEnd, 0},
      {"a character of four bytes cut after three", before + Element(151, "x\xF0\x9F\x98y") + kEnd,
       '\xF0'},
      {"a character of three bytes cut by the element's end",
       before + "\r\n  <CustomerAddRq>x\xE2\x82</CustomerAddRq>" + kEnd, '\xE2'},
      // Nothing after the block's end reaches the product.
      {"0xE9 after the block's end", before + kEnd + "<!-- Ren\xE9 -->", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Windows of every size up to a few characters cut them everywhere.
    for (const size_t windowBytes : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5},
                                     size_t{7}, XmlBufferChunkerInput::kWholeBuffer}) {
      RequestEncodingChoice encoding =
          ChooseRequestEncoding(row.document.data(), static_cast<int32_t>(row.document.size()));
      ASSERT_EQ(encoding.codePage, kUtf8CodePage);
      EXPECT_FALSE(Scan(row.document, windowBytes, &encoding).has_value());
      if (row.firstInvalid != 0) {
        EXPECT_EQ(encoding.firstInvalidByte,
                  static_cast<int64_t>(row.document.find(row.firstInvalid)));
        EXPECT_EQ(encoding.reason, RequestEncodingReason::Utf8Fallback);
        EXPECT_EQ(encoding.codePage, kAnsiCodePage);
      } else {
        EXPECT_FALSE(encoding.firstInvalidByte.has_value());
        EXPECT_EQ(encoding.reason, RequestEncodingReason::Declared);
        EXPECT_EQ(encoding.codePage, kUtf8CodePage);
      }
    }
  }
}

// The fallback does not excuse the document's other damage.
TEST(ScanRequestDocumentTest, FallingBackStillFindsLaterDamage) {
  const std::string document =
      kUtf8Header + Element(1, "Ren\xE9") + Elements(2, 200) + "\r\n  <CustomerAddRq/>" + kEnd;
  RequestEncodingChoice encoding =
      ChooseRequestEncoding(document.data(), static_cast<int32_t>(document.size()));
  const std::optional<Failure> failure = Scan(document, 4096, &encoding);
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->text.find("end of the xml block"), std::string::npos);
}

// A byte order mark is no declaration to be mistaken: a file that carries
// UTF-8's mark and bytes that are not UTF-8 is damaged.
TEST(ScanRequestDocumentTest, RefusesAMarkedUtf8FileThatIsNot) {
  const std::string document = "\xEF\xBB\xBF" + (kHeader + Elements(1, 150)) +
                               Element(151, "Ren\xE9") + Elements(152, 160) + kEnd;
  RequestEncodingChoice encoding =
      ChooseRequestEncoding(document.data(), static_cast<int32_t>(document.size()));
  XmlBufferChunkerInput source(document.data(), static_cast<int32_t>(document.size()));
  source.Skip(encoding.markLength);
  try {
    ScanRequestDocument(source, &encoding);
    FAIL() << "no failure";
  } catch (const NarrowFailure& failure) {
    EXPECT_STREQ(failure.text, kUnableToConvert);
    EXPECT_EQ(failure.byteOffset, static_cast<int64_t>(document.find('\xE9')));
  }
}

// Bytes of other code pages are not looked at: only UTF-8 has bytes that
// cannot be read.
TEST(ScanRequestDocumentTest, ChecksNoOtherCodePage) {
  const std::string document = std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?>") +
                               "<ZVXML><ZVXMLMsgsRq>" + Element(1, "\xCF\xE5\xF2\xF0\xEE\xE2") +
                               kEnd;
  RequestEncodingChoice encoding =
      ChooseRequestEncoding(document.data(), static_cast<int32_t>(document.size()));
  EXPECT_FALSE(Scan(document, 4096, &encoding).has_value());
  EXPECT_EQ(encoding.codePage, 1251u);
  EXPECT_EQ(encoding.reason, RequestEncodingReason::Declared);
}

}  // namespace
}  // namespace zb
