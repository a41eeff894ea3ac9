#include "segmentation/request_encoding.h"
#include "support/row_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>

namespace zb {
namespace {

struct EncodingCase {
  const char* name;
  std::string data;
  RequestEncoding encoding;
  int32_t markLength;
};

const EncodingCase kCases[] = {
    {"byte order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><ZVXML/>", RequestEncoding::Utf8, 3},
    {"byte order mark alone", "\xEF\xBB\xBF", RequestEncoding::Utf8, 3},
    {"byte order mark before ANSI declaration",
     "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1252\"?>", RequestEncoding::Utf8, 3},
    {"part of a byte order mark", "\xEF\xBB<?xml version=\"1.0\"?>", RequestEncoding::Ansi, 0},
    {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ZVXML/>", RequestEncoding::Utf8,
     0},
    {"declared in lower case", "<?xml version=\"1.0\" encoding=\"utf-8\" ?>", RequestEncoding::Utf8,
     0},
    {"single quotes and blanks", "<?xml version='1.0' encoding = 'Utf-8' standalone='yes'?>",
     RequestEncoding::Utf8, 0},
    {"line breaks around equals", "<?xml\r\n version=\"1.0\"\r\n encoding\r\n=\r\n\"UTF-8\"?>",
     RequestEncoding::Utf8, 0},
    {"no declaration", "<ZVXML><ZVXMLMsgsRq></ZVXMLMsgsRq></ZVXML>", RequestEncoding::Ansi, 0},
    {"declaration without encoding", "<?xml version=\"1.0\" ?><ZVXML/>", RequestEncoding::Ansi, 0},
    {"declared ANSI code page", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>",
     RequestEncoding::Ansi, 0},
    {"declared UTF-8 without hyphen", "<?xml version=\"1.0\" encoding=\"UTF8\"?>",
     RequestEncoding::Ansi, 0},
    {"declared UTF-16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>", RequestEncoding::Ansi, 0},
    {"declaration not at the start", " <?xml version=\"1.0\" encoding=\"UTF-8\"?>",
     RequestEncoding::Ansi, 0},
    {"encoding after the declaration", "<?xml version=\"1.0\"?><a encoding=\"UTF-8\"/>",
     RequestEncoding::Ansi, 0},
    {"other instruction named like xml", "<?xml-stylesheet encoding=\"UTF-8\"?>",
     RequestEncoding::Ansi, 0},
    {"unclosed value", "<?xml version=\"1.0\" encoding=\"UTF-8", RequestEncoding::Ansi, 0},
    {"mismatched quotes", "<?xml version=\"1.0\" encoding=\"UTF-8'?>", RequestEncoding::Ansi, 0},
    {"cut after equals", "<?xml encoding=", RequestEncoding::Ansi, 0},
    {"attribute name in upper case", "<?xml version=\"1.0\" ENCODING=\"UTF-8\"?>",
     RequestEncoding::Ansi, 0},
    {"empty data", "", RequestEncoding::Ansi, 0},
};

class RequestEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(RequestEncodingTest, Detects) {
  const EncodingCase& c = GetParam();
  // A copy of exactly the bytes, so that reading past the size shows under
  // AddressSanitizer.
  std::unique_ptr<char[]> bytes(new char[c.data.size() + 1]);
  c.data.copy(bytes.get(), c.data.size());
  const RequestEncodingInfo info =
      DetectRequestEncoding(bytes.get(), static_cast<int32_t>(c.data.size()));
  EXPECT_EQ(info.encoding, c.encoding);
  EXPECT_EQ(info.markLength, c.markLength);
}

INSTANTIATE_TEST_SUITE_P(Cases, RequestEncodingTest, ::testing::ValuesIn(kCases),
                         zb_test::RowName());

TEST(RequestEncodingTest, ReadsNoFurtherThanTheSize) {
  const std::string data = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  EXPECT_EQ(DetectRequestEncoding(data.data(), static_cast<int32_t>(data.size()) - 3).encoding,
            RequestEncoding::Ansi);
  EXPECT_EQ(DetectRequestEncoding("\xEF\xBB\xBF", 2).encoding, RequestEncoding::Ansi);
  EXPECT_EQ(DetectRequestEncoding(nullptr, 10).encoding, RequestEncoding::Ansi);
  EXPECT_EQ(DetectRequestEncoding(data.data(), -1).encoding, RequestEncoding::Ansi);
}

}  // namespace
}  // namespace zb
