// The check of a document in a code page with the system's conversion: the
// characters the product receives are judged, and damage is placed at the
// byte of the document where it stands.

#include "code_page_converter.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "request_check.h"
#include "xml_piece_verifier.h"

namespace zvimport {
namespace {

const std::string kEnd = "\n</ZVXMLMsgsRq>\n</ZVXML>\n";

std::string Header(const std::string& encoding) {
  return "<?xml version=\"1.0\" encoding=\"" + encoding + "\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>";
}

int64_t Size(const std::string& text) { return static_cast<int64_t>(text.size()); }

CheckReport Check(const std::string& document) {
  SystemCodePageConverter converter;
  XmlPieceVerifier verifier(&converter);
  return CheckRequestDocument(document.data(), Size(document), verifier);
}

// The system's conversion of the whole text at once.
std::string SystemUtf8(const std::string& bytes, UINT codePage) {
  const int size = static_cast<int>(bytes.size());
  std::wstring wide(bytes.size(), L'\0');
  const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, &wide[0], size);
  std::string utf8(static_cast<size_t>(length) * 3, '\0');
  utf8.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &utf8[0],
                                                      length * 3, nullptr, nullptr)));
  return utf8;
}

TEST(CodePageCheckTest, ConvertsAsTheSystemConvertsTheWholeText) {
  // Every byte, alone and after each lead byte that a code page of two
  // bytes a character may have, in code pages of one byte and of two, the
  // ANSI code page among them, and in pieces after another code page.
  std::string bytes;
  for (unsigned byte = 1; byte < 0x100; ++byte) bytes += static_cast<char>(byte);
  for (unsigned lead = 0x81; lead < 0x100; lead += 0x0F) {
    for (unsigned trail = 0x20; trail < 0x100; trail += 0x07) {
      bytes += static_cast<char>(lead);
      bytes += static_cast<char>(trail);
    }
  }
  SystemCodePageConverter converter;
  for (const UINT codePage : {1252u, 1251u, 866u, 28592u, 874u, 0u, 932u, 1258u, 1252u}) {
    SCOPED_TRACE(codePage);
    std::string utf8 = "left from before";
    ASSERT_TRUE(converter.ToUtf8(bytes, codePage, utf8));
    EXPECT_EQ(utf8, SystemUtf8(bytes, codePage));
    ASSERT_TRUE(converter.ToUtf8(bytes.substr(0, 7), codePage, utf8));
    EXPECT_EQ(utf8, SystemUtf8(bytes.substr(0, 7), codePage));
  }
}

TEST(CodePageCheckTest, JudgesTheCharactersOfTheDeclaredCodePage) {
  const std::string sound = "\n<CustomerAddRq><Name>x</Name></CustomerAddRq>";
  struct Row {
    const char* name;
    std::string document;
    std::string message;  // empty: sound
    int64_t at;
  };
  // "Петров" in Windows-1251, and as an element name.
  const std::string cyrillic =
      Header("windows-1251") +
      "\n<CustomerAddRq><\xCF\xE5\xF2\xF0\xEE\xE2>"
      "\xCF\xE5\xF2\xF0\xEE\xE2</\xCF\xE5\xF2\xF0\xEE\xE2></CustomerAddRq>";
  // 0x95 is the bullet U+2022 in Windows-1252, which no name may hold (read
  // byte by byte, it would pass as a letter).
  const std::string bulletBefore = Header("windows-1252") + sound + "\n<CustomerAddRq><Price";
  // Two characters of two bytes each before the damage.
  const std::string japaneseBefore =
      Header("Shift_JIS") + "\n<CustomerAddRq><Name>\x93\xFA\x96\x7B &";
  // A control character that XML forbids, after a name that holds no
  // character of a name.
  const std::string controlBefore = Header("windows-1252") + "\n<CustomerAddRq><Price\x95>caf\xE9 ";
  const Row rows[] = {
      {"Cyrillic names and text", cyrillic + kEnd, "", 0},
      {"a bullet in a name", bulletBefore + "\x95>1</Price\x95></CustomerAddRq>" + kEnd, "U+2022",
       Size(bulletBefore)},
      {"a bare ampersand after Japanese text", japaneseBefore + " x</Name></CustomerAddRq>" + kEnd,
       "The request element is not", Size(japaneseBefore) - 1},
      {"a control character after damage",
       controlBefore + "\x02</Price\x95></CustomerAddRq>" + kEnd, "the control character U+0002",
       Size(controlBefore)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CheckReport report = Check(row.document);
    if (row.message.empty()) {
      EXPECT_FALSE(report.failure) << report.failure->message;
      continue;
    }
    ASSERT_TRUE(report.failure);
    EXPECT_NE(report.failure->message.find(row.message), std::string::npos)
        << report.failure->message;
    EXPECT_EQ(report.failure->at.offset, row.at) << report.failure->message;
  }
}

TEST(CodePageCheckTest, TellsTheDamageInUtf8AndTheNamesInTheirCodePage) {
  const std::string document = Header("windows-1251") +
                               "\n<\xCF\xE5\xF2\xF0\xEE\xE2><A></B></\xCF\xE5\xF2\xF0\xEE\xE2>" +
                               kEnd;
  const CheckReport report = Check(document);
  ASSERT_TRUE(report.failure);
  EXPECT_EQ(report.codePage, 1251u);
  EXPECT_EQ(report.failure->elementName, "\xCF\xE5\xF2\xF0\xEE\xE2");
  const std::string line = DescribeFailure(*report.failure, report.codePage);
  EXPECT_NE(line.find("<\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2>"), std::string::npos)
      << line;
}

}  // namespace
}  // namespace zvimport
