// The submission loop against the simulated product's request service.

#include "session/submit_chunks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/failures.h"
#include "product/service_creation.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"
#include "session/import_test_support.h"

namespace {

using zb_test::AddRequestsDocument;
using zb_test::CountOf;
using zb_test::NumberedCustomers;
using zb_test::Utf8;

std::vector<std::pair<int, unsigned long>> g_progress;
void __stdcall RecordProgress(int percent, unsigned long count) {
  g_progress.emplace_back(percent, count);
}

// A document, its source and a chunker whose header has been read.
class Document {
 public:
  explicit Document(std::string bytes)
      : bytes_(std::move(bytes)),
        source_(bytes_.data(), static_cast<int32_t>(bytes_.size())),
        chunker_(source_) {
    chunker_.ReadHeader();
  }
  zb::XmlChunker& chunker() { return chunker_; }

 private:
  std::string bytes_;
  zb::XmlBufferChunkerInput source_;
  zb::XmlChunker chunker_;
};

class SubmitChunksTest : public zb_test::ProductTest {
 protected:
  void SetUp() override {
    ProductTest::SetUp();
    g_progress.clear();
  }
  void TearDown() override {
    if (service_) {
      service_->StopSession(ticket_.get());
      service_.reset();
    }
    ticket_ = zb::SharedBstr();
    ProductTest::TearDown();
  }

  // Starts the product and a session on it.
  void Open(zsim::SimulatorOptions options = {}) {
    Start(std::move(options));
    service_ = zb::CreateRequestService();
    ASSERT_TRUE(service_);
    BSTR ticket = nullptr;
    ASSERT_HRESULT_SUCCEEDED(service_->StartSession(nullptr, 0, &ticket));
    ticket_ = zb::SharedBstr(ticket);
    sim().ClearJournal();
  }

  void Submit(Document& document, const wchar_t* label, bool collect, ProgressCallback progress,
              std::wstring& accumulator, UINT codePage = CP_ACP) {
    zb::SubmitChunks(ticket_, service_.get(), document.chunker(), codePage, {label, progress},
                     collect ? &accumulator : nullptr);
  }

  zb::ComPtr<SdkRequestService> service_;
  zb::SharedBstr ticket_;
};

TEST_F(SubmitChunksTest, SubmitsAHundredElementsAtATimeWithTheTicketAndReportsEach) {
  Open();
  const auto adds = NumberedCustomers(250);
  Document document(Utf8(AddRequestsDocument(adds)));
  std::wstring accumulator;
  Submit(document, L"Importing customers", false, &RecordProgress, accumulator);

  const auto submissions = sim().JournalOf(L"SubmitRequest");
  ASSERT_EQ(submissions.size(), 3u);
  const size_t kSizes[] = {100, 100, 50};
  for (size_t i = 0; i < submissions.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(submissions[i].arguments[0], std::wstring(ticket_.get()));
    EXPECT_EQ(CountOf(*submissions[i].arguments[1], L"<CustomerAddRq "), kSizes[i]);
    EXPECT_EQ(submissions[i].result, S_OK);
  }
  EXPECT_EQ(sim().company().records(), zb_test::RecordsOf(adds));
  EXPECT_TRUE(accumulator.empty());

  ASSERT_EQ(g_progress.size(), 3u);
  EXPECT_EQ(g_progress[0].second, 100u);
  EXPECT_EQ(g_progress[1].second, 200u);
  EXPECT_EQ(g_progress[2].second, 251u);
  for (size_t i = 1; i < g_progress.size(); ++i) {
    EXPECT_GE(g_progress[i].first, g_progress[i - 1].first);
  }
  // The percent follows the read position: the trailer is still unread.
  EXPECT_GT(g_progress[0].first, 30);
  EXPECT_GE(g_progress[2].first, 95);
  EXPECT_LT(g_progress[2].first, 100);
}

TEST_F(SubmitChunksTest, ReportsProgressOnlyWithANonEmptyLabel) {
  Open();
  const struct {
    const char* name;
    const wchar_t* label;
    ProgressCallback progress;
  } kCases[] = {
      {"null label", nullptr, &RecordProgress},
      {"empty label", L"", &RecordProgress},
      {"label without callback", L"Importing", nullptr},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    Document document(Utf8(AddRequestsDocument(NumberedCustomers(150))));
    std::wstring accumulator;
    Submit(document, row.label, false, row.progress, accumulator);
    EXPECT_TRUE(g_progress.empty());
  }
  EXPECT_EQ(sim().submissions(), 6u);
}

TEST_F(SubmitChunksTest, AChunkerWithoutChunksSubmitsNothing) {
  Open();
  Document document(Utf8(AddRequestsDocument({})));
  std::wstring accumulator = L"kept";
  Submit(document, L"Importing", true, &RecordProgress, accumulator);
  EXPECT_EQ(sim().submissions(), 0u);
  EXPECT_TRUE(g_progress.empty());
  EXPECT_EQ(accumulator, L"kept");
}

TEST_F(SubmitChunksTest, CollectsTheResponsesInChunkOrderAfterWhatWasThere) {
  Open();
  Document document(Utf8(AddRequestsDocument(NumberedCustomers(150))));
  std::wstring accumulator = L"before|";
  Submit(document, nullptr, true, nullptr, accumulator);

  ASSERT_EQ(accumulator.compare(0, 7, L"before|"), 0);
  EXPECT_EQ(CountOf(accumulator, L"<?xml"), 2u);
  EXPECT_EQ(accumulator.compare(7, 5, L"<?xml"), 0);  // nothing between
  size_t at = 0;
  for (int id = 1; id <= 150; ++id) {
    const size_t next = accumulator.find(L"requestID=\"" + std::to_wstring(id) + L"\"", at);
    ASSERT_NE(next, std::wstring::npos) << id;
    at = next;
  }
}

TEST_F(SubmitChunksTest, TurnsARefusalIntoAWideFailure) {
  const struct {
    const char* name;
    HRESULT failure;
    bool errorInfo;
    std::wstring description;
    std::wstring expected;
  } kCases[] = {
      {"with a description", E_FAIL, true, L"Line 3: bad <Name>.",
       L"Internal error: Line 3: bad <Name>."},
      {"without error information", E_FAIL, false, L"",
       L"Internal error: Zentavo desktop edition returned an unspecified error while processing "
       L"the xml request.  (80004005)"},
      {"with an empty description", static_cast<HRESULT>(0x80040c01), true, L"",
       L"Internal error: Zentavo desktop edition returned an unspecified error while processing "
       L"the xml request.  (80040c01)"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    zsim::SimulatorOptions options;
    options.faults.failSubmissionNumber = 2;
    options.faults.submissionFailure = row.failure;
    options.faults.submissionErrorInfo = row.errorInfo;
    options.faults.submissionDescription = row.description;
    Open(options);

    const auto adds = NumberedCustomers(250);
    Document document(Utf8(AddRequestsDocument(adds)));
    std::wstring accumulator;
    try {
      Submit(document, L"Importing", false, &RecordProgress, accumulator);
      ADD_FAILURE() << "no failure";
    } catch (const zb::WideFailure& message) {
      EXPECT_EQ(message.text, row.expected);
    }
    // The first chunk stays in the company; nothing after the failed one went.
    EXPECT_EQ(sim().company().records(),
              zb_test::RecordsOf(std::vector<std::wstring>(adds.begin(), adds.begin() + 100)));
    EXPECT_EQ(sim().submissions(), 2u);
    ASSERT_EQ(g_progress.size(), 1u);
    EXPECT_EQ(g_progress[0].second, 100u);
    EXPECT_EQ(document.chunker().GetCount(), 200);

    TearDown();
    g_progress.clear();
  }
}

TEST_F(SubmitChunksTest, RefusesAChunkThatIsNotValidInItsCodePage) {
  Open();
  std::string bytes = Utf8(AddRequestsDocument({zb_test::CustomerAdd(1, L"Caf\u00e9")}));
  bytes[bytes.find("\xC3\xA9")] = '\xFF';
  Document document(bytes);
  std::wstring accumulator;
  try {
    Submit(document, nullptr, false, nullptr, accumulator, CP_UTF8);
    ADD_FAILURE() << "no failure";
  } catch (const zb::NarrowFailure& message) {
    EXPECT_STREQ(message.text, "Interal error: Unable to convert input.");
  }
  EXPECT_EQ(sim().submissions(), 0u);
}

}  // namespace
