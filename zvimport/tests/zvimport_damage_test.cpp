// Damaged documents as zvimport meets them: what check says of each, and
// how many records an import leaves in the simulated company, with the check
// (none) and without it (what came before the damage, or all of it).

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "zvimport_run.h"

namespace {

using namespace zvimport_test;

struct DamageCase {
  const char* name;
  std::string document;
  std::string damage;   // a part of check's damage message
  std::string element;  // the JSON of the element that holds it: a number, or null
  // What an import with --no-check leaves: nothing where the library meets
  // the damage itself, since it reads the whole document before it submits.
  int noCheckRecords;
};

std::string Json(const std::string& name, const std::string& value) {
  return "\"" + name + "\":" + value;
}

// Element 151 of 250 is the damaged one wherever a request element is.
std::vector<DamageCase> Cases() {
  const std::string before = Header() + Customers(1, 150);
  const std::string after = Customers(152, 250) + End();
  return {
      {"CutInsideAnElement", before + "\n<CustomerAddRq requestID = \"151\"><CustomerAdd><Na",
       "Unable to find the end of the xml block", "151", 0},
      {"CutBetweenElements", before, "Unable to find the end of the xml block", "151", 0},
      {"UnclosedChild",
       before +
           "\n<CustomerAddRq requestID = \"151\"><CustomerAdd><Name>K</CustomerAdd>"
           "</CustomerAddRq>" +
           after,
       "The end tag </CustomerAdd> does not match the start tag <Name>", "151", 100},
      {"WrongEndTag",
       before +
           "\n<CustomerAddRq requestID = \"151\"><CustomerAdd><Name>K</Name></CustomerAdd>"
           "</CustomerAddRQ>" +
           after,
       "The end tag </CustomerAddRQ> does not match the start tag <CustomerAddRq>", "151", 100},
      {"CommentBetweenRequests", before + "\n<!-- the rest -->" + Customers(151, 250) + End(),
       "Unable to find the end of the xml block", "151", 0},
      // The chunker takes the empty request and the next one for one
      // element; the product refuses that chunk at the empty request
      // (stopOnError) and keeps the 50 requests before it.
      {"SelfClosingElementBetweenRequests",
       before + "\n<CustomerAddRq />" + Customers(151, 250) + End(), "not well-formed XML", "151",
       150},
      {"NulByte",
       before + "\n<CustomerAddRq requestID = \"151\"><CustomerAdd><Name>K" + std::string(1, '\0') +
           "</Name></CustomerAdd></CustomerAddRq>" + after,
       "holds a NUL character", "151", 0},
      {"ByteOrderMarkAgainstTheDeclaration",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<ZVXML>\n<ZVXMLMsgsRq>" +
           Customers(1, 250) + End(),
       "but its XML declaration says encoding=\\\"ISO-8859-1\\\"", "null", 250},
  };
}

class ZvimportDamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(ZvimportDamageTest, CheckNamesItAndImportLeavesNothing) {
  const DamageCase& c = GetParam();
  const TempDocument document(
      std::wstring(L"damaged-") + std::wstring(c.name, c.name + strlen(c.name)) + L".xml",
      c.document);

  const ProcessRun check = RunZvimport({L"check", L"--json", document.path()});
  EXPECT_EQ(check.exitCode, 8u) << check.output();
  EXPECT_NE(check.out.find("\"ok\":false"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find(c.damage), std::string::npos) << check.out;
  EXPECT_NE(check.out.find(Json("element", c.element)), std::string::npos) << check.out;

  const ProcessRun import = RunZvimport({L"import", L"--simulate", L"--json", document.path()});
  EXPECT_EQ(import.exitCode, 8u) << import.output();
  EXPECT_NE(import.out.find(Json("refused_before_import", "true")), std::string::npos)
      << import.out;
  EXPECT_NE(import.out.find(Json("result", "null")), std::string::npos) << import.out;
  EXPECT_NE(import.out.find(Json("company", "{\"records\":0,")), std::string::npos) << import.out;

  const ProcessRun unchecked =
      RunZvimport({L"import", L"--simulate", L"--json", L"--no-check", document.path()});
  EXPECT_NE(unchecked.out.find(Json("refused_before_import", "false")), std::string::npos)
      << unchecked.out;
  EXPECT_NE(
      unchecked.out.find(Json("company", "{\"records\":" + std::to_string(c.noCheckRecords) + ",")),
      std::string::npos)
      << unchecked.out;
}

INSTANTIATE_TEST_SUITE_P(Documents, ZvimportDamageTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                           return std::string(info.param.name);
                         });

// The damaged example of the kit, in text: its damage, where, and the way on.
TEST(ZvimportRefusalTest, UnclosedChildInElement151Of250IsRefusedWithNothingImported) {
  const std::string before = Header() + Customers(1, 150);
  const TempDocument document(L"unclosed-child.xml",
                              before +
                                  "\n<CustomerAddRq requestID = \"151\"><CustomerAdd><Name>K"
                                  "</CustomerAdd></CustomerAddRq>" +
                                  Customers(152, 250) + End());
  const ProcessRun run = RunZvimport({L"import", L"--simulate", document.path()});
  EXPECT_EQ(run.exitCode, 8u) << run.output();
  EXPECT_NE(run.out.find("damaged: byte "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(", in request element 151 <CustomerAddRq>: The request element is not "
                         "well-formed XML. The end tag </CustomerAdd> does not match the start "
                         "tag <Name>, which is still open."),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("records: 0 (0 added now)"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("zvimport: the document is damaged; nothing was imported\n"
                         "zvimport: what to do: fix the document"),
            std::string::npos)
      << run.err;
}

// One request element of 100 MiB: the check reads it in memory that does not
// grow with it and finds it sound; the in-process simulated product, whose
// parser cannot hold a request that long in a 32-bit process, refuses the
// chunk cleanly, and zvimport says so instead of crashing.
TEST(ZvimportLargeElementTest, ElementOf100MiBIsCheckedAndRefusedByTheSimulatorWithoutACrash) {
  std::string big = Header() + "\n<CustomerAddRq><CustomerAdd><Name>Big</Name><Memo>";
  big.append(size_t{100} << 20, 'x');
  big += "</Memo></CustomerAdd></CustomerAddRq>" + Customers(2, 2) + End();
  const TempDocument document(L"one-large-element.xml", big);
  big.clear();
  big.shrink_to_fit();
  const ProcessRun check = RunZvimport({L"check", document.path()});
  EXPECT_EQ(check.exitCode, 0u) << check.output();
  EXPECT_NE(check.out.find("request elements: 2 in 1 chunk"), std::string::npos) << check.out;
  const ProcessRun run = RunZvimport({L"import", L"--simulate", document.path()});
  EXPECT_EQ(run.exitCode, 9u) << run.output();
  EXPECT_NE(run.err.find("The request is too large for the simulated product"), std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("records: 0 (0 added now)"), std::string::npos) << run.out;
}

}  // namespace
