/*
 * Checks how a document's encoding is chosen from its leading bytes, and what later steps may
 * change in that choice. Table rows go through ChooseRequestEncoding, which weighs a byte order
 * mark, then the XML declaration's label, then falls back to the ANSI code page; one parameterized
 * test compares the resulting RequestEncodingChoice field by field. The plain tests below feed
 * bare labels to ChooseDeclaredEncoding and then apply FallBackToAnsi, TreatAsUnknownLabel or
 * ChunkCodePage to a choice. Each test builds its own choice, so the tests share no changing state
 * and can run in any order.
 */
#include "segmentation/request_encoding.h"
#include "support/row_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace zb {
namespace {

using Form = RequestEncodingForm;
using Reason = RequestEncodingReason;

// One input and the whole choice expected for it. The fields are filled by position in the table,
// so a new field belongs at the end with a default, or every row has to change.
struct EncodingCase {
  const char* name;
  // A std::string because some rows hold NUL bytes. Those rows must pass their length, since
  // construction from a bare literal would stop at the first NUL: the UTF-16 little-endian row
  // counts 6 bytes, two for the mark and two for each of its two characters.
  std::string data;
  Form form;
  // Meaningful only with Form::CodePage. Rows for UTF-16 and for refused encodings expect it to
  // stay at kAnsiCodePage.
  uint32_t codePage;
  Reason reason;
  // How many bytes precede the text and have to be skipped before reading it; 0 when no complete
  // mark was found.
  int32_t markLength;
  // True when a label was given but leads to no usable code page, which includes the empty label.
  // It stays false when there is no readable label at all, and also for UTF-16 or UCS-2 declared
  // in a byte file: those labels are known, but they cannot be true of a declaration that was just
  // read byte by byte.
  bool unknownLabel = false;
};

// Puts the label between double quotes unchanged, so blanks inside it reach the parser. A label
// containing a double quote would end the value early.
std::string Declaring(const char* label) {
  return std::string("<?xml version=\"1.0\" encoding=\"") + label + "\"?><ZVXML>";
}

// The order in which marks are tested matters for these rows: FF FE 00 00 begins with the UTF-16
// little-endian mark FF FE, so a test for the shorter mark first would report UTF-16 with length 2
// instead of a refusal with length 4. An incomplete mark, EF BB without BF, counts as no mark and
// leaves length 0.
const EncodingCase kCases[] = {
    // Byte order marks decide, whatever the declaration says.
    {"UTF-8 mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><ZVXML/>", Form::CodePage, kUtf8CodePage,
     Reason::ByteOrderMark, 3},
    {"UTF-8 mark alone", "\xEF\xBB\xBF", Form::CodePage, kUtf8CodePage, Reason::ByteOrderMark, 3},
    {"UTF-8 mark before ANSI declaration",
     "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1252\"?>", Form::CodePage, kUtf8CodePage,
     Reason::ByteOrderMark, 3},
    {"part of a UTF-8 mark", "\xEF\xBB<?xml version=\"1.0\"?>", Form::CodePage, kAnsiCodePage,
     Reason::AnsiDefault, 0},
    {"UTF-16 little-endian mark", std::string("\xFF\xFE<\0?\0", 6), Form::Utf16LittleEndian,
     kAnsiCodePage, Reason::ByteOrderMark, 2},
    {"UTF-16 big-endian mark", std::string("\xFE\xFF\0<\0?", 6), Form::Utf16BigEndian,
     kAnsiCodePage, Reason::ByteOrderMark, 2},
    {"UTF-32 little-endian mark", std::string("\xFF\xFE\0\0<\0\0\0", 8), Form::Refused,
     kAnsiCodePage, Reason::ByteOrderMark, 4},
    {"UTF-32 big-endian mark", std::string("\0\0\xFE\xFF\0\0\0<", 8), Form::Refused, kAnsiCodePage,
     Reason::ByteOrderMark, 4},
    // UTF-16 without a mark reads as bytes: its NUL is then found.
    {"UTF-16 without a mark", std::string("<\0?\0x\0m\0l\0", 10), Form::CodePage, kAnsiCodePage,
     Reason::AnsiDefault, 0},

    // The declaration's label, as browsers read it.
    {"declared UTF-8", Declaring("UTF-8"), Form::CodePage, kUtf8CodePage, Reason::Declared, 0},
    {"declared in lower case", "<?xml version=\"1.0\" encoding=\"utf-8\" ?>", Form::CodePage,
     kUtf8CodePage, Reason::Declared, 0},
    {"declared UTF-8 without hyphen", Declaring("UTF8"), Form::CodePage, kUtf8CodePage,
     Reason::Declared, 0},
    {"single quotes and blanks", "<?xml version='1.0' encoding = 'Utf-8' standalone='yes'?>",
     Form::CodePage, kUtf8CodePage, Reason::Declared, 0},
    {"line breaks around equals", "<?xml\r\n version=\"1.0\"\r\n encoding\r\n=\r\n\"UTF-8\"?>",
     Form::CodePage, kUtf8CodePage, Reason::Declared, 0},
    {"blanks inside the label", Declaring(" windows-1251\t"), Form::CodePage, 1251,
     Reason::Declared, 0},
    {"windows-1251", Declaring("windows-1251"), Form::CodePage, 1251, Reason::Declared, 0},
    {"cp1250", Declaring("CP1250"), Form::CodePage, 1250, Reason::Declared, 0},
    {"windows-1252", Declaring("windows-1252"), Form::CodePage, 1252, Reason::Declared, 0},
    {"ISO-8859-1 is windows-1252", Declaring("ISO-8859-1"), Form::CodePage, 1252, Reason::Declared,
     0},
    {"latin1 is windows-1252", Declaring("latin1"), Form::CodePage, 1252, Reason::Declared, 0},
    {"US-ASCII is windows-1252", Declaring("US-ASCII"), Form::CodePage, 1252, Reason::Declared, 0},
    {"ascii is windows-1252", Declaring("ascii"), Form::CodePage, 1252, Reason::Declared, 0},
    {"ISO-8859-2", Declaring("ISO-8859-2"), Form::CodePage, 28592, Reason::Declared, 0},
    {"latin2", Declaring("latin2"), Form::CodePage, 28592, Reason::Declared, 0},
    {"ISO-8859-9 is windows-1254", Declaring("ISO-8859-9"), Form::CodePage, 1254, Reason::Declared,
     0},
    {"ISO-8859-15", Declaring("ISO-8859-15"), Form::CodePage, 28605, Reason::Declared, 0},
    {"KOI8-R", Declaring("KOI8-R"), Form::CodePage, 20866, Reason::Declared, 0},
    {"KOI8-U", Declaring("koi8-u"), Form::CodePage, 21866, Reason::Declared, 0},
    {"Shift_JIS", Declaring("Shift_JIS"), Form::CodePage, 932, Reason::Declared, 0},
    {"windows-31j is Shift_JIS", Declaring("Windows-31J"), Form::CodePage, 932, Reason::Declared,
     0},
    {"EUC-JP", Declaring("EUC-JP"), Form::CodePage, 20932, Reason::Declared, 0},
    {"GB2312 is GBK", Declaring("GB2312"), Form::CodePage, 936, Reason::Declared, 0},
    {"GB18030", Declaring("GB18030"), Form::CodePage, 54936, Reason::Declared, 0},
    {"Big5", Declaring("Big5"), Form::CodePage, 950, Reason::Declared, 0},
    {"EUC-KR", Declaring("EUC-KR"), Form::CodePage, 949, Reason::Declared, 0},
    {"ks_c_5601-1987 is EUC-KR", Declaring("ks_c_5601-1987"), Form::CodePage, 949, Reason::Declared,
     0},
    {"TIS-620 is windows-874", Declaring("TIS-620"), Form::CodePage, 874, Reason::Declared, 0},
    {"IBM866", Declaring("IBM866"), Form::CodePage, 866, Reason::Declared, 0},

    // Encodings that cannot be cut byte-wise.
    {"ISO-2022-JP", Declaring("ISO-2022-JP"), Form::Refused, kAnsiCodePage, Reason::Declared, 0},
    {"ISO-2022-KR", Declaring("iso-2022-kr"), Form::Refused, kAnsiCodePage, Reason::Declared, 0},
    {"ISO-2022-CN", Declaring("ISO-2022-CN"), Form::Refused, kAnsiCodePage, Reason::Declared, 0},
    {"HZ-GB-2312", Declaring("HZ-GB-2312"), Form::Refused, kAnsiCodePage, Reason::Declared, 0},
    {"UTF-7", Declaring("UTF-7"), Form::Refused, kAnsiCodePage, Reason::Declared, 0},
    {"UTF-32", Declaring("UTF-32"), Form::Refused, kAnsiCodePage, Reason::Declared, 0},
    {"UTF-32LE", Declaring("UTF-32LE"), Form::Refused, kAnsiCodePage, Reason::Declared, 0},
    {"EBCDIC by name", Declaring("EBCDIC-CP-US"), Form::Refused, kAnsiCodePage, Reason::Declared,
     0},
    {"EBCDIC IBM037", Declaring("IBM037"), Form::Refused, kAnsiCodePage, Reason::Declared, 0},
    {"EBCDIC cp1047", Declaring("cp1047"), Form::Refused, kAnsiCodePage, Reason::Declared, 0},
    {"EBCDIC IBM01140", Declaring("IBM01140"), Form::Refused, kAnsiCodePage, Reason::Declared, 0},

    // Labels that cannot be used: the ANSI code page, as without a label.
    {"declared UTF-16 in a byte file", Declaring("UTF-16"), Form::CodePage, kAnsiCodePage,
     Reason::AnsiDefault, 0},
    {"declared UCS-2 in a byte file", Declaring("ucs-2"), Form::CodePage, kAnsiCodePage,
     Reason::AnsiDefault, 0},
    {"unknown label", Declaring("klingon-1"), Form::CodePage, kAnsiCodePage, Reason::AnsiDefault, 0,
     true},
    {"empty label", Declaring(""), Form::CodePage, kAnsiCodePage, Reason::AnsiDefault, 0, true},
    {"known encoding without a Windows code page", Declaring("ISO-8859-10"), Form::CodePage,
     kAnsiCodePage, Reason::AnsiDefault, 0, true},
    {"ibm number that is no EBCDIC", Declaring("IBM850"), Form::CodePage, kAnsiCodePage,
     Reason::AnsiDefault, 0, true},

    // No declaration.
    {"no declaration", "<ZVXML><ZVXMLMsgsRq></ZVXMLMsgsRq></ZVXML>", Form::CodePage, kAnsiCodePage,
     Reason::AnsiDefault, 0},
    {"declaration without encoding", "<?xml version=\"1.0\" ?><ZVXML/>", Form::CodePage,
     kAnsiCodePage, Reason::AnsiDefault, 0},
    {"declaration not at the start", " <?xml version=\"1.0\" encoding=\"UTF-8\"?>", Form::CodePage,
     kAnsiCodePage, Reason::AnsiDefault, 0},
    {"encoding after the declaration", "<?xml version=\"1.0\"?><a encoding=\"UTF-8\"/>",
     Form::CodePage, kAnsiCodePage, Reason::AnsiDefault, 0},
    {"other instruction named like xml", "<?xml-stylesheet encoding=\"UTF-8\"?>", Form::CodePage,
     kAnsiCodePage, Reason::AnsiDefault, 0},
    {"unclosed value", "<?xml version=\"1.0\" encoding=\"UTF-8", Form::CodePage, kAnsiCodePage,
     Reason::AnsiDefault, 0},
    {"mismatched quotes", "<?xml version=\"1.0\" encoding=\"UTF-8'?>", Form::CodePage,
     kAnsiCodePage, Reason::AnsiDefault, 0},
    {"cut after equals", "<?xml encoding=", Form::CodePage, kAnsiCodePage, Reason::AnsiDefault, 0},
    {"attribute name in upper case", "<?xml version=\"1.0\" ENCODING=\"UTF-8\"?>", Form::CodePage,
     kAnsiCodePage, Reason::AnsiDefault, 0},
    {"empty data", "", Form::CodePage, kAnsiCodePage, Reason::AnsiDefault, 0},
};

class RequestEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

// Runs once per table row. The checks are EXPECTs, so a failing row reports all the fields that
// differ and not just the first.
TEST_P(RequestEncodingTest, Chooses) {
  const EncodingCase& c = GetParam();
  // A copy of exactly the bytes, so that reading past the size shows under
  // AddressSanitizer.
  std::unique_ptr<char[]> bytes(new char[c.data.size() + 1]);
  c.data.copy(bytes.get(), c.data.size());
  const RequestEncodingChoice choice =
      ChooseRequestEncoding(bytes.get(), static_cast<int32_t>(c.data.size()));
  EXPECT_EQ(choice.form, c.form);
  EXPECT_EQ(choice.codePage, c.codePage);
  EXPECT_EQ(choice.reason, c.reason);
  EXPECT_EQ(choice.markLength, c.markLength);
  EXPECT_EQ(choice.unknownLabel, c.unknownLabel);
  // Choosing does not test whether the content really is UTF-8. An offset appears only after a
  // fallback, as FallBackToAnsi sets it.
  EXPECT_FALSE(choice.firstInvalidByte.has_value());
  // Holds in both directions: a refused encoding must bring its text, and an accepted one must not
  // carry any.
  EXPECT_EQ(choice.refusal != nullptr, c.form == Form::Refused);
  // What the file is read in has a name, unless only the system knows it.
  if (c.form != Form::Refused) {
    // The form has to be part of the condition because UTF-16 choices also carry kAnsiCodePage,
    // yet must have a name. Only a byte file read in the ANSI code page has an empty one.
    EXPECT_EQ(choice.name.empty(), c.form == Form::CodePage && c.codePage == kAnsiCodePage);
  }
}

// The prefix makes the suite Cases/RequestEncodingTest, which keeps it apart from the plain tests
// of the same name below; gtest does not allow one suite to mix fixture classes. Generated row
// names must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, RequestEncodingTest, ::testing::ValuesIn(kCases),
                         zb_test::RowName());

// The label is kept with its blanks and capitals, while the name is the normalized form: "
// Windows-1251 " yields "windows-1251".
TEST(RequestEncodingTest, KeepsTheLabelAsWritten) {
  const std::string data = Declaring(" Windows-1251 ");
  const RequestEncodingChoice choice =
      ChooseRequestEncoding(data.data(), static_cast<int32_t>(data.size()));
  EXPECT_EQ(choice.label, " Windows-1251 ");
  EXPECT_EQ(choice.name, "windows-1251");
}

// A refusal is a narrow text that names the encoding, so that whoever
// exported the file knows what to change.
TEST(RequestEncodingTest, RefusalsNameTheirEncoding) {
  // The second column is the text that must occur in the refusal, which need not be the label
  // itself. Aliases are reported under the common name, csISO2022KR as ISO-2022-KR and UCS-4 as
  // UTF-32, and IBM500 under its family, EBCDIC.
  const struct {
    const char* label;
    const char* named;
  } kRows[] = {{"ISO-2022-JP", "ISO-2022-JP"},
               {"csISO2022KR", "ISO-2022-KR"},
               {"UTF-7", "UTF-7"},
               {"UCS-4", "UTF-32"},
               {"IBM500", "EBCDIC"},
               {"HZ-GB-2312", "HZ-GB-2312"}};
  for (const auto& row : kRows) {
    const RequestEncodingChoice choice = ChooseDeclaredEncoding(row.label);
    // Has to be an ASSERT: a choice that is not refused has a null refusal, which strstr below
    // must not be given.
    ASSERT_EQ(choice.form, Form::Refused) << row.label;
    EXPECT_NE(std::strstr(choice.refusal, row.named), nullptr) << choice.refusal;
  }
}

// For a UTF-16 form the choice's own code page is ignored, so it is not even set here. Switching
// the same choice to Form::CodePage makes its code page, 1251, the answer.
TEST(RequestEncodingTest, ChunksOfUtf16FilesAreUtf8) {
  RequestEncodingChoice choice;
  choice.form = Form::Utf16BigEndian;
  EXPECT_EQ(ChunkCodePage(choice), kUtf8CodePage);
  choice.form = Form::CodePage;
  choice.codePage = 1251;
  EXPECT_EQ(ChunkCodePage(choice), 1251u);
}

// The choice is changed in place: code page and reason are replaced and the given offset is
// stored, but the declared label survives, so that it can still be told what the file claimed to
// be.
TEST(RequestEncodingTest, FallsBackToAnsi) {
  RequestEncodingChoice choice = ChooseDeclaredEncoding("UTF-8");
  FallBackToAnsi(choice, 1234);
  EXPECT_EQ(choice.codePage, kAnsiCodePage);
  EXPECT_EQ(choice.reason, Reason::Utf8Fallback);
  EXPECT_EQ(choice.firstInvalidByte, 1234);
  EXPECT_EQ(choice.label, "UTF-8");
}

// Shift_JIS is a known label that first resolves to code page 932. After the call the choice looks
// as if the label had not been recognized, with the name cleared along with the code page, while
// the label stays as written.
TEST(RequestEncodingTest, ACodePageTheSystemLacksReadsAsAnUnknownLabel) {
  RequestEncodingChoice choice = ChooseDeclaredEncoding("Shift_JIS");
  TreatAsUnknownLabel(choice);
  EXPECT_EQ(choice.codePage, kAnsiCodePage);
  EXPECT_EQ(choice.reason, Reason::AnsiDefault);
  EXPECT_TRUE(choice.unknownLabel);
  EXPECT_TRUE(choice.name.empty());
  EXPECT_EQ(choice.label, "Shift_JIS");
}

// The size is the only limit; a terminator or further bytes behind it must not count.
TEST(RequestEncodingTest, ReadsNoFurtherThanTheSize) {
  const std::string data = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  // Dropping the last three bytes removes the closing quote, the question mark and the bracket.
  // The value is then unclosed, and UTF-8 is not accepted although the full text is still in
  // memory.
  EXPECT_EQ(ChooseRequestEncoding(data.data(), static_cast<int32_t>(data.size()) - 3).codePage,
            kAnsiCodePage);
  // The third byte of the mark exists in the literal but lies beyond the size of 2, so no mark may
  // be seen.
  EXPECT_EQ(ChooseRequestEncoding("\xEF\xBB\xBF", 2).codePage, kAnsiCodePage);
  // A null pointer with a positive size, and below it a negative size, are both treated like empty
  // data.
  EXPECT_EQ(ChooseRequestEncoding(nullptr, 10).codePage, kAnsiCodePage);
  EXPECT_EQ(ChooseRequestEncoding(data.data(), -1).codePage, kAnsiCodePage);
}

}  // namespace
}  // namespace zb
