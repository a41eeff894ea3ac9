// The empty-company check against the simulated product's accounts.

#include "session/empty_company_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/failures.h"
#include "product/service_creation.h"
#include "support/product_test.h"
#include "support/request_documents.h"

namespace {

zb::SharedBstr StartSession(SdkRequestService* service) {
  BSTR ticket = nullptr;
  EXPECT_HRESULT_SUCCEEDED(service->StartSession(nullptr, 0, &ticket));
  return zb::SharedBstr(ticket);
}

class EmptyCompanyCheckTest : public zb_test::ProductTest {};

TEST_F(EmptyCompanyCheckTest, PassesUpToThreeAccountsAndStopsAtFour) {
  for (size_t accounts = 0; accounts <= 5; ++accounts) {
    SCOPED_TRACE(accounts);
    zsim::SimulatorOptions options;
    options.company = zsim::Company();
    for (size_t i = 0; i < accounts; ++i)
      options.company.AddAccount(L"Account " + std::to_wstring(i));
    const zb_test::ProductScope product(options);
    {
      const auto service = zb::CreateRequestService();
      ASSERT_TRUE(service);
      const zb::SharedBstr ticket = StartSession(service.get());
      product.sim().ClearJournal();
      bool passed = true;
      try {
        zb::EnsureCompanyIsEmpty(ticket, service.get());
      } catch (const zb::NarrowFailure& failure) {
        passed = false;
        EXPECT_STREQ(failure.text, "The company that is open in Zentavo is not a new, empty file.");
      }
      EXPECT_EQ(passed, accounts <= 3);
      // One submission: the query byte for byte, with the session's ticket.
      const auto submissions = product.sim().JournalOf(L"SubmitRequest");
      ASSERT_EQ(submissions.size(), 1u);
      EXPECT_EQ(submissions[0].arguments[0], std::wstring(ticket.get()));
      EXPECT_EQ(submissions[0].arguments[1], zb_test::Widen(zb_test::kExpectedAccountQuery));
      EXPECT_EQ(product.Operations(), std::vector<std::wstring>{L"SubmitRequest"});
      service->StopSession(ticket.get());
    }
  }
}

TEST_F(EmptyCompanyCheckTest, CountsOnlyTheExactStartTagAnywhereInTheAnswers) {
  Start();
  const auto service = zb::CreateRequestService();
  const zb::SharedBstr ticket = StartSession(service.get());
  // Names travel escaped, so a name can never forge a tag; what counts is
  // the product's own markup. Four queries in one document give four
  // answers of two accounts each.
  const char kFourQueries[] =
      "<?xml version=\"1.0\" ?><ZVXML><ZVXMLMsgsRq onError = \"continueOnError\">"
      "<AccountQueryRq requestID = \"1\"></AccountQueryRq>"
      "<AccountQueryRq requestID = \"2\"></AccountQueryRq>"
      "</ZVXMLMsgsRq></ZVXML>";
  EXPECT_TRUE(zb::TagCountAtMost(ticket, service.get(), kFourQueries, L"AccountRet", 4));
  EXPECT_FALSE(zb::TagCountAtMost(ticket, service.get(), kFourQueries, L"AccountRet", 3));
  EXPECT_TRUE(zb::TagCountAtMost(ticket, service.get(), kFourQueries, L"Name", 4));
  EXPECT_FALSE(zb::TagCountAtMost(ticket, service.get(), kFourQueries, L"Name", 3));
  // An answer that reports an error and holds no account passes.
  const char kUnknownRequest[] =
      "<?xml version=\"1.0\" ?><ZVXML><ZVXMLMsgsRq><BogusQueryRq></BogusQueryRq></ZVXMLMsgsRq>"
      "</ZVXML>";
  EXPECT_TRUE(zb::TagCountAtMost(ticket, service.get(), kUnknownRequest, L"AccountRet", 0));
  service->StopSession(ticket.get());
}

}  // namespace
