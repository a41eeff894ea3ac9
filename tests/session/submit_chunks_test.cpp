// The submission loop against the simulated product's request service.

#include "session/submit_chunks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/com_apartment.h"
#include "platform/com_ptr.h"
#include "platform/failures.h"
#include "product/service_creation.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"
#include "support/product_test.h"
#include "support/progress_recorder.h"
#include "support/request_documents.h"

namespace {

using zb_test::AddRequestsDocument;
using zb_test::CountOf;
using zb_test::NumberedCustomers;
using zb_test::Utf8;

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
  // Declaration order matters: source_ is given a pointer into bytes_ and chunker_ is built on
  // source_, so bytes_ must be constructed first and destroyed last.
  std::string bytes_;
  zb::XmlBufferChunkerInput source_;
  zb::XmlChunker chunker_;
};

// The product with a session open on it, for one test or one row. When it
// goes it stops the session and releases the service, and then the product
// runs its checks.
class OpenSession {
 public:
  // A failed expectation in a constructor cannot stop the test. Without a service the failure is
  // recorded and service_ stays empty, which the destructor and Submit both check before they use
  // it.
  explicit OpenSession(zsim::SimulatorOptions options = {}) : product_(std::move(options)) {
    service_ = zb::CreateRequestService();
    if (!service_) {
      ADD_FAILURE() << "no request service";
      return;
    }
    BSTR ticket = nullptr;
    EXPECT_HRESULT_SUCCEEDED(service_->StartSession(nullptr, 0, &ticket));
    ticket_ = zb::SharedBstr(ticket);
    // Drops what opening the session recorded, so that a test's journal starts with its own
    // submissions.
    sim().ClearJournal();
  }
  OpenSession(const OpenSession&) = delete;
  OpenSession& operator=(const OpenSession&) = delete;
  ~OpenSession() {
    if (service_) service_->StopSession(ticket_.get());
  }

  zsim::Simulator& sim() const { return product_.sim(); }
  const zb::SharedBstr& ticket() const { return ticket_; }

  // ASSERT_TRUE returns from this helper only, so the calling test goes on after a failure here.
  // What SubmitChunks throws passes through to the caller, which the tests of refusals rely on.
  void Submit(Document& document, const zb::ImportProgress& progress, std::wstring* responses,
              UINT codePage = CP_ACP) {
    ASSERT_TRUE(service_);
    zb::SubmitChunks(ticket_, service_.get(), document.chunker(), codePage, progress, responses);
  }

 private:
  // Declared first to be destroyed last: the ticket and the service must go before the product
  // makes its closing checks.
  zb_test::ProductScope product_;
  zb::ComPtr<SdkRequestService> service_;
  zb::SharedBstr ticket_;
};

class SubmitChunksTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_HRESULT_SUCCEEDED(apartment_.hr()); }

  // A fixture member outlives the locals of a test body, so the apartment is still there when an
  // OpenSession releases its service.
  zb::ComApartment apartment_;
  zb_test::ProgressRecorder recorder_;
};

TEST_F(SubmitChunksTest, SubmitsAHundredElementsAtATimeWithTheTicketAndReportsEach) {
  OpenSession session;
  const auto adds = NumberedCustomers(250);
  Document document(Utf8(AddRequestsDocument(adds)));
  session.Submit(document, {L"Importing customers", recorder_.callback()}, nullptr);

  const auto submissions = session.sim().JournalOf(L"SubmitRequest");
  ASSERT_EQ(submissions.size(), 3u);
  const size_t kSizes[] = {100, 100, 50};
  for (size_t i = 0; i < submissions.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(submissions[i].arguments[0], std::wstring(session.ticket().get()));
    EXPECT_EQ(CountOf(*submissions[i].arguments[1], L"<CustomerAddRq "), kSizes[i]);
    EXPECT_EQ(submissions[i].result, S_OK);
  }
  EXPECT_EQ(session.sim().company().records(), zb_test::RecordsOf(adds));

  const auto& calls = recorder_.calls();
  // The counts are running totals, not chunk sizes: chunks of 100, 100 and 50 give 100, 200 and
  // then 251, one above the number of adds.
  EXPECT_EQ(recorder_.counts(), (std::vector<unsigned long>{100, 200, 251}));
  for (size_t i = 1; i < calls.size(); ++i) {
    EXPECT_GE(calls[i].percent, calls[i - 1].percent);
  }
  // The percent follows the read position: the trailer is still unread.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_GT(calls[0].percent, 30);
  EXPECT_GE(calls[2].percent, 95);
  EXPECT_LT(calls[2].percent, 100);
}

TEST_F(SubmitChunksTest, ReportsProgressOnlyWithANonEmptyLabel) {
  OpenSession session;
  const struct {
    const char* name;
    zb::ImportProgress progress;
  } kCases[] = {
      {"null label", {nullptr, recorder_.callback()}},
      {"empty label", {L"", recorder_.callback()}},
      {"label without callback", {L"Importing", nullptr}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    Document document(Utf8(AddRequestsDocument(NumberedCustomers(150))));
    // 150 adds make two chunks, so each row has two places where a report could be made. In the
    // last row the recorder is not handed over at all; what counts there is that the missing
    // callback is not called.
    session.Submit(document, row.progress, nullptr);
    EXPECT_TRUE(recorder_.calls().empty());
  }
  EXPECT_EQ(session.sim().submissions(), 6u);
}

TEST_F(SubmitChunksTest, AChunkerWithoutChunksSubmitsNothing) {
  OpenSession session;
  Document document(Utf8(AddRequestsDocument({})));
  // Text put in beforehand shows that the string is neither cleared nor rewritten when there is
  // nothing to submit.
  std::wstring responses = L"kept";
  session.Submit(document, {L"Importing", recorder_.callback()}, &responses);
  EXPECT_EQ(session.sim().submissions(), 0u);
  EXPECT_TRUE(recorder_.calls().empty());
  EXPECT_EQ(responses, L"kept");
}

TEST_F(SubmitChunksTest, CollectsTheResponsesInChunkOrderAfterWhatWasThere) {
  OpenSession session;
  Document document(Utf8(AddRequestsDocument(NumberedCustomers(150))));
  std::wstring responses = L"before|";
  session.Submit(document, zb::kNoProgress, &responses);

  ASSERT_EQ(responses.compare(0, 7, L"before|"), 0);
  // Two chunks, of 100 and 50 adds, bring two answers, each with its own XML declaration.
  EXPECT_EQ(CountOf(responses, L"<?xml"), 2u);
  EXPECT_EQ(responses.compare(7, 5, L"<?xml"), 0);  // nothing between
  size_t at = 0;
  for (int id = 1; id <= 150; ++id) {
    // Each search starts at the previous hit, so an id that comes out of order is not found. The
    // closing quote keeps 1 from matching 10 or 100.
    const size_t next = responses.find(L"requestID=\"" + std::to_wstring(id) + L"\"", at);
    ASSERT_NE(next, std::wstring::npos) << id;
    at = next;
  }
}

TEST_F(SubmitChunksTest, TurnsARefusalIntoAWideFailure) {
  const struct {
    const char* name;
    HRESULT failure;
    // False makes the call fail with no error information at all. True with an empty description
    // is a separate case, which must end in the same generic text, with the failure's code in
    // hexadecimal.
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
    // Of the chunks of 100, 100 and 50 adds the second is refused, so there is one before it to
    // keep and one after it that must not go.
    options.faults.failSubmissionNumber = 2;
    options.faults.submissionFailure = row.failure;
    options.faults.submissionErrorInfo = row.errorInfo;
    options.faults.submissionDescription = row.description;
    OpenSession session(options);
    // The recorder belongs to the fixture and would carry the previous row's count of 100 into
    // this one.
    recorder_.clear();

    const auto adds = NumberedCustomers(250);
    Document document(Utf8(AddRequestsDocument(adds)));
    std::wstring responses;
    try {
      session.Submit(document, {L"Importing", recorder_.callback()}, &responses);
      ADD_FAILURE() << "no failure";
    } catch (const zb::WideFailure& failure) {
      EXPECT_EQ(failure.text, row.expected);
    }
    // The first chunk stays in the company; nothing after the failed one went.
    EXPECT_EQ(session.sim().company().records(),
              zb_test::RecordsOf(std::vector<std::wstring>(adds.begin(), adds.begin() + 100)));
    EXPECT_EQ(session.sim().submissions(), 2u);
    EXPECT_EQ(recorder_.counts(), std::vector<unsigned long>{100});
    // The chunker had already read the refused chunk, so it stands at 200 while the reported
    // progress stopped at 100.
    EXPECT_EQ(document.chunker().GetCount(), 200);
    // What the first chunk's answer said stays collected.
    EXPECT_EQ(CountOf(responses, L"<?xml"), 1u);
  }
}

TEST_F(SubmitChunksTest, RefusesAChunkThatIsNotValidInItsCodePage) {
  OpenSession session;
  std::string bytes = Utf8(AddRequestsDocument({zb_test::CustomerAdd(1, L"Caf\u00e9")}));
  // The accented letter is the two bytes C3 A9 in UTF-8. FF cannot occur in UTF-8, so overwriting
  // the first of them makes the text invalid.
  bytes[bytes.find("\xC3\xA9")] = '\xFF';
  Document document(bytes);
  try {
    session.Submit(document, zb::kNoProgress, nullptr, CP_UTF8);
    ADD_FAILURE() << "no failure";
  } catch (const zb::NarrowFailure& failure) {
    EXPECT_STREQ(failure.text, "Interal error: Unable to convert input.");
  }
  EXPECT_EQ(session.sim().submissions(), 0u);
}

}  // namespace
