// The element check against documents from outside: the W3C XML Conformance
// Test Suite's cases that carry over into a request element (chosen and
// written out by xml_suite_cases.py at build time), and the project's own
// example documents.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "xml_wellformedness.h"

namespace zvimport {
namespace {

// How the product receives a request element: inside the header's start
// tags, which here declare a prefix the suite never uses.
const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ZVXML>\n<ZVXML "
    "xmlns:zvsuite=\"urn:zvsuite\">\n<ZVXMLMsgsRq onError=\"stopOnError\">\n";

struct SuiteCase {
  std::string id;
  bool wellFormed = false;
  std::string element;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<SuiteCase> ReadSuiteCases() {
  std::vector<SuiteCase> cases;
  std::istringstream in(ReadFile(ZB_XML_SUITE_CASES));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    SuiteCase c;
    std::string kind;
    size_t length = 0;
    fields >> c.id >> kind >> length;
    c.wellFormed = kind == "well-formed";
    c.element.resize(length);
    in.read(c.element.data(), static_cast<std::streamsize>(length));
    in.get();
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(XmlConformanceSuite, EveryCaseThatCarriesOverIsJudgedAsTheSuiteJudgesIt) {
  const std::vector<SuiteCase> cases = ReadSuiteCases();
  size_t wellFormed = 0;
  for (const SuiteCase& c : cases) wellFormed += c.wellFormed ? 1 : 0;
  // Fewer would mean that the suite went missing or the selection broke.
  ASSERT_GT(wellFormed, 300U) << "read from " << ZB_XML_SUITE_CASES
                              << " (scripts/bootstrap installs the suite)";
  ASSERT_GT(cases.size() - wellFormed, 200U);

  XmlElementChecker checker(kHeader);
  ASSERT_FALSE(checker.headerDamage());
  for (const SuiteCase& c : cases) {
    // Whole, and fed in pieces of three bytes, which cut characters, names
    // and references.
    checker.Begin();
    checker.Feed(c.element);
    const std::optional<XmlDamage> damage = checker.Finish();
    checker.Begin();
    for (size_t at = 0; at < c.element.size(); at += 3) {
      if (!checker.Feed(std::string_view(c.element).substr(at, 3))) break;
    }
    const std::optional<XmlDamage> streamed = checker.Finish();
    if (c.wellFormed) {
      EXPECT_FALSE(damage) << c.id << " is well-formed, but refused at byte " << damage->offset
                           << ": " << damage->sentence << "\n"
                           << c.element;
    } else {
      EXPECT_TRUE(damage) << c.id << " is not well-formed, but accepted:\n" << c.element;
    }
    EXPECT_EQ(streamed.has_value(), damage.has_value()) << c.id << " in pieces";
  }
}

// The header as an import reads it, and each request element on its own, cut
// at the landmarks an import cuts at: the name up to white space or ">",
// then the first end tag of that name.
struct CutDocument {
  std::string header;
  std::vector<std::string> elements;
};

CutDocument Cut(const std::string& document) {
  CutDocument cut;
  const size_t mark = document.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const size_t headerEnd = document.find('>', document.find("<ZVXMLMsgsRq")) + 1;
  cut.header = document.substr(mark, headerEnd - mark);
  for (size_t at = document.find('<', headerEnd);
       at != std::string::npos && document[at + 1] != '/'; at = document.find('<', at)) {
    const size_t nameEnd = document.find_first_of(" \t\r\n>", at);
    const std::string closing = "</" + document.substr(at + 1, nameEnd - at - 1) + ">";
    const size_t end = document.find(closing, nameEnd) + closing.size();
    cut.elements.push_back(document.substr(at, end - at));
    at = end;
  }
  return cut;
}

TEST(SoundDocuments, AreAcceptedWhole) {
  const std::string elements =
      "\n<CustomerAddRq requestID = \"1\"><CustomerAdd><Name>Fish &amp; Chips</Name>"
      "<!-- a note --><Memo><![CDATA[<b>bold</b> & more]]></Memo></CustomerAdd></CustomerAddRq>"
      "\n<VendorAddRq requestID = \"2\" xsi:nil=\"false\"><VendorAdd><Name>A</Name></VendorAdd>"
      "</VendorAddRq>\n</ZVXMLMsgsRq>\n</ZVXML>\n";
  std::vector<std::pair<std::string, std::string>> documents = {
      {"a UTF-8 byte order mark and UTF8",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF8\"?>\n<ZVXML "
       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n<ZVXMLMsgsRq>" +
           elements},
      {"us-ascii",
       "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<ZVXML "
       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ZVXMLMsgsRq>" +
           elements},
      {"a document type declaration with an internal subset",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE ZVXML [\n<!ELEMENT ZVXML ANY>\n<!-- it's ] here -->\n]>"
       "\n<ZVXML xmlns:xsi=\"urn:x\">\n<!-- between -->\n<?pi between?>\n<ZVXMLMsgsRq onError = "
       "\"continueOnError\">" +
           elements},
  };
  for (const char* example : {"small-import.xml", "thousands-of-adds.xml"}) {
    documents.emplace_back(example, ReadFile(std::string(ZB_EXAMPLES_DIR) + "/" + example));
  }
  for (const auto& [name, document] : documents) {
    const CutDocument cut = Cut(document);
    ASSERT_FALSE(cut.elements.empty()) << name;
    XmlElementChecker checker(cut.header);
    ASSERT_FALSE(checker.headerDamage()) << name << ": " << checker.headerDamage()->sentence;
    for (const std::string& element : cut.elements) {
      checker.Begin();
      checker.Feed(element);
      const std::optional<XmlDamage> damage = checker.Finish();
      EXPECT_FALSE(damage) << name << ": " << damage->sentence << " at byte " << damage->offset
                           << " of\n"
                           << element;
    }
  }
}

}  // namespace
}  // namespace zvimport
