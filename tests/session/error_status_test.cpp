// A document that asks the product to stop on errors: the product stops
// inside a chunk and says so only in its response, which the import must
// read, or the rest of the document would go in and the loss would pass
// unnoticed.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/failures.h"
#include "session/file_import.h"
#include "session/import_progress.h"
#include "session/import_terms.h"
#include "session/text_import.h"
#include "support/product_test.h"
#include "support/progress_recorder.h"
#include "support/request_documents.h"
#include "support/temp_file.h"

namespace {

using zb_test::ProductTest;

// |count| customer adds in a block whose start tag is |blockTag|; the adds
// numbered in |refused| hold no CustomerAdd element, which the product
// refuses with an Error status.
std::wstring Document(const std::wstring& blockTag, int count, const std::set<int>& refused) {
  std::wstring document = L"<?xml version=\"1.0\" ?>\r\n<ZVXML>\r\n" + blockTag + L"\r\n";
  for (int i = 1; i <= count; ++i) {
    document += L"  <CustomerAddRq requestID = \"" + std::to_wstring(i) + L"\">" +
                (refused.count(i) ? L"<Oops/>" : zb_test::CustomerAdd(i)) + L"</CustomerAddRq>\r\n";
  }
  return document + L"</ZVXMLMsgsRq>\r\n</ZVXML>\r\n";
}

class ErrorStatusTest : public ProductTest {};

TEST_F(ErrorStatusTest, AnErrorStatusEndsTheImportOnlyWhenTheDocumentAskedToStop) {
  const std::wstring kRefusal = L"Internal error: The request holds no CustomerAdd element.";
  const struct {
    const char* name;
    std::wstring blockTag;
    std::set<int> refused;
    bool fails;
    size_t documentSubmissions;  // after the account query
    size_t records;
    size_t progressReports;
  } kCases[] = {
      {"stop, refused in the first chunk",
       L"<ZVXMLMsgsRq onError=\"stopOnError\">",
       {51},
       true,
       1,
       50,
       0},
      {"stop, refused in a later chunk",
       L"<ZVXMLMsgsRq onError=\"stopOnError\">",
       {151},
       true,
       2,
       150,
       1},
      {"stop, blanks and apostrophes",
       L"<ZVXMLMsgsRq  onError =\t'stopOnError' >",
       {151},
       true,
       2,
       150,
       1},
      {"stop, refused last", L"<ZVXMLMsgsRq onError=\"stopOnError\">", {250}, true, 3, 249, 2},
      {"stop, nothing refused", L"<ZVXMLMsgsRq onError=\"stopOnError\">", {}, false, 3, 250, 3},
      {"continue", L"<ZVXMLMsgsRq onError=\"continueOnError\">", {51, 151}, false, 3, 248, 3},
      {"no onError", L"<ZVXMLMsgsRq>", {51}, false, 3, 249, 3},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    const zb_test::ProductScope product;
    zb_test::ProgressRecorder recorder;
    const std::wstring document = Document(row.blockTag, 250, row.refused);
    // Through the file road, whose progress shows what was reported.
    zb_test::TempFile file(zb_test::Utf8(document));
    std::wstring failure;
    bool failed = false;
    try {
      wchar_t* responses = nullptr;
      zb::ImportFile({{13, 0, 0}, nullptr, nullptr}, file.path().c_str(),
                     {L"Importing", recorder.callback()}, &responses);
      SysFreeString(responses);
    } catch (const zb::WideFailure& refused) {
      failed = true;
      failure = refused.text;
    }
    EXPECT_EQ(failed, row.fails);
    if (row.fails) {
      EXPECT_EQ(failure, kRefusal);
    }
    EXPECT_EQ(product.sim().JournalOf(L"SubmitRequest").size(), 1 + row.documentSubmissions);
    EXPECT_EQ(product.sim().company().records().size(), row.records);
    EXPECT_EQ(recorder.calls().size(), row.progressReports);
    // The session is wound down in full whatever happened.
    EXPECT_EQ(product.sim().JournalOf(L"StopSession").size(), 1u);
    EXPECT_EQ(product.sim().JournalOf(L"Disconnect").size(), 1u);
  }
}

TEST_F(ErrorStatusTest, TheTextImportStopsAlike) {
  Start();
  const std::wstring document = Document(L"<ZVXMLMsgsRq onError='stopOnError'>", 120, {101});
  try {
    zb::ImportText({{13, 0, 0}, nullptr, nullptr}, document.c_str(), zb::kNoProgress, nullptr);
    ADD_FAILURE() << "the refused request went unnoticed";
  } catch (const zb::WideFailure& refused) {
    EXPECT_EQ(refused.text, L"Internal error: The request holds no CustomerAdd element.");
  }
  EXPECT_EQ(sim().company().records().size(), 100u);
  EXPECT_EQ(sim().JournalOf(L"SubmitRequest").size(), 3u);
}

}  // namespace
