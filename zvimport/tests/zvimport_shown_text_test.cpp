// What zvimport prints of a document's text on its way to a terminal: the
// controls that a terminal would obey are shown escaped, whatever the output
// goes to, and names of a document in the ANSI code page are shown in it.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "zvimport_run.h"

namespace {

using namespace zvimport_test;

// Each row of Cases() becomes a test of its own: its document goes to a temporary file, zvimport
// is started with the row's arguments and that file's path, and the captured output is searched
// for text that must appear and bytes that must not. The rows cover terminal controls in a
// comment, element names that are not valid UTF-8, and a character that reverses the reading
// direction.
const std::string kRightToLeftOverride = "\xE2\x80\xAE";

struct ShownCase {
  const char* name;
  std::string document;
  std::vector<std::wstring> arguments;  // the document's path follows
  // Each must be in stdout; none of the bytes of |never| may be in stdout
  // or stderr.
  std::vector<std::string> shown;
  std::vector<std::string> never;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShownCase; without it a failure would print the row as raw bytes.
void PrintTo(const ShownCase& row, std::ostream* out) { *out << row.name; }

std::vector<ShownCase> Cases() {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
  const std::string body = "<ZVXML>\n<ZVXMLMsgsRq onError = \"stopOnError\">";
  // Besides three ESC sequences, the first of them ended by BEL, this holds U+009B, the
  // one-character form of ESC [, which UTF-8 writes as C2 9B. The first row expects it as \x9B,
  // its code point, not as two escaped bytes.
  const std::string controlsComment = "<!-- \x1B]0;owned\x07\x1B[2J\x1B[31m\xC2\x9B -->\n";
  // No encoding is declared, and the byte FC in the names is not valid UTF-8. The expected C3 BC
  // is U+00FC in UTF-8, so these rows need an ANSI code page that maps FC to it, as 1252 does; EF
  // BF BD is the replacement character of a failed decoding.
  const std::string ansiHeader = "<?xml version=\"1.0\" ?>\n" + body;
  const std::string ansiRequest =
      "\n<K\xFCndigungAddRq><K\xFCndigungAdd><Name>A</Name></K\xFCndigungAdd></K\xFCndigungAddRq>";
  const std::string account = "\n<AccountAddRq requestID = \"1\"><AccountAdd><Name>Bank " +
                              kRightToLeftOverride +
                              "gpj</Name><AccountType>Bank</AccountType></AccountAdd>"
                              "</AccountAddRq>";
  return {
      {"a header comment that sets the title and clears the screen",
       declaration + controlsComment + body + Customers(1, 3) + End(),
       {L"check"},
       {"<!-- \\x1B]0;owned\\x07\\x1B[2J\\x1B[31m\\x9B -->"},
       {"\x1B", "\x07"}},
      {"the same as JSON",
       declaration + controlsComment + body + Customers(1, 3) + End(),
       {L"check", L"--json"},
       {},
       {"\x1B", "\x07"}},
      {"a name in the ANSI code page",
       ansiHeader + ansiRequest + End(),
       {L"check"},
       {"K\xC3\xBCndigungAddRq: 1"},
       {"\xEF\xBF\xBD"}},
      {"a name in the ANSI code page where the damage is",
       ansiHeader + "\n<K\xFCndigungAddRq><K\xFCndigungAdd></K\xFCndigungAddRq>" + End(),
       {L"import", L"--simulate"},
       {"<K\xC3\xBCndigungAddRq>"},
       {"\xEF\xBF\xBD"}},
      {"an account name that reverses the line, in the company's summary",
       declaration + body + account + End(),
       {L"import", L"--simulate"},
       {"Bank \\u202Egpj"},
       {kRightToLeftOverride}},
  };
}

class ZvimportShownTextTest : public testing::TestWithParam<ShownCase> {};

TEST_P(ZvimportShownTextTest, PrintsNoControlOfTheDocument) {
  const ShownCase& row = GetParam();
  const TempDocument document(L"shown-text.xml", row.document);
  std::vector<std::wstring> arguments = row.arguments;
  arguments.push_back(document.path());
  const ProcessRun run = RunZvimport(arguments);
  for (const std::string& text : row.shown) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  }
  for (const std::string& bytes : row.never) {
    EXPECT_EQ(run.output().find(bytes), std::string::npos) << run.output();
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, ZvimportShownTextTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ShownCase>& info) {
                           // GoogleTest takes only letters, digits and underscores in a test name,
                           // and the names must still differ after the replacement.
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
