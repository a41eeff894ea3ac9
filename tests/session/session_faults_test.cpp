// Faults at the edges of a session, and every product call failing in turn.
// Memory that runs out just after the product opened the session, or after
// every chunk went in; failures of the product that the session ignores,
// whose error information must not be taken for a later failure's. After
// each: nothing left open, the session wound down, the slot as the contract
// says.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/com_apartment.h"
#include "platform/failures.h"
#include "session/file_import.h"
#include "session/text_import.h"
#include "simulator.h"
#include "support/allocation_faults.h"
#include "support/left_open.h"
#include "support/product_call_sweep.h"
#include "support/request_documents.h"
#include "support/temp_file.h"

namespace {

using zb_test::AllocationFaults;
using zsim::CallFailure;
using zsim::ErrorInfoOnFailure;

// Equal to the simulated version, so that all three components are read.
wchar_t kText1[] = L"Migration Tool";
wchar_t kText2[] = L"{connect}";
const zb::ImportTerms kTerms{{13, 0, 0}, kText1, kText2};

// What left an import: the kind of failure and its text.
struct Outcome {
  std::string kind = "none";
  std::wstring text;
};

Outcome Capture(const std::function<void()>& import) {
  Outcome outcome;
  try {
    import();
  } catch (const zb::NarrowFailure& failure) {
    outcome = {"narrow", zb_test::Widen(failure.text)};
  } catch (const zb::WideFailure& failure) {
    outcome = {"wide", failure.text};
  } catch (const zb::ComError& error) {
    outcome = {"com", std::to_wstring(error.hr())};
  } catch (const zb::MemoryException&) {
    outcome = {"memory", L""};
  } catch (...) {
    outcome = {"other", L""};
  }
  return outcome;
}

// Arms the failing allocator from inside the product's |operation| call on
// an object of |kind| (any kind when empty), to fail the |failAt|th
// allocation that the library makes after the call returns.
std::function<void(const zsim::JournalEntry&)> FailAllocationAfter(std::wstring operation,
                                                                   unsigned failAt,
                                                                   std::wstring kind = {}) {
  return [=](const zsim::JournalEntry& entry) {
    if (entry.operation != operation) return;
    if (!kind.empty() && entry.arguments.at(0) != kind) return;
    AllocationFaults::Instance().Arm(failAt, false, &zsim::ProductCallsUnderWay);
  };
}

class SessionFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(apartment_.hr());
    ASSERT_TRUE(AllocationFaults::Instance().registered());
  }

  // Imports |adds| by |fromFile| into a new simulated product arranged by
  // |arrange|, and checks what every import must leave: nothing open, no
  // object or reference of the product held, no error information on the
  // thread.
  Outcome Import(bool fromFile, const std::function<void(zsim::Faults&)>& arrange,
                 wchar_t** responses) {
    const std::wstring document = zb_test::AddRequestsDocument(adds_);
    zb_test::TempFile file(zb_test::Utf8(document));
    wchar_t* const given = responses ? *responses : nullptr;
    Outcome outcome;
    zb_test::ImportIntoFreshProduct(
        simulator_, arrange,
        [&] {
          if (responses) *responses = given;
          outcome = Capture([&] {
            if (fromFile) {
              zb::ImportFile(kTerms, file.path().c_str(), zb::kNoProgress, responses);
            } else {
              zb::ImportText(kTerms, document.c_str(), zb::kNoProgress, responses);
            }
          });
        },
        [&] {
          if (outcome.kind == "none" && responses && *responses) SysFreeString(*responses);
        });
    return outcome;
  }

  // The operations the product saw, in order.
  std::vector<std::wstring> Operations() const {
    std::vector<std::wstring> names;
    for (const auto& entry : simulator_->journal()) names.push_back(entry.operation);
    return names;
  }

  zb::ComApartment apartment_;
  const std::vector<std::wstring> adds_ = zb_test::NumberedCustomers(150);
  std::unique_ptr<zsim::Simulator> simulator_;
};

TEST_F(SessionFaultsTest, EachFaultAtTheEdgesOfASessionEndsWoundDown) {
  const std::wstring kUnspecified =
      L"Internal error: Zentavo desktop edition returned an unspecified error while processing "
      L"the xml request.  (80004005)";
  const std::vector<std::wstring> kRefusedAtOnce = {
      L"CreateObject", L"GetVersionFirst", L"GetVersionSecond", L"GetVersionThird", L"Connect",
      L"StartSession", L"StopSession",     L"Disconnect",       L"DestroyObject"};
  const struct {
    const char* name;
    std::function<void(zsim::Faults&)> arrange;
    Outcome outcome;
    // The product's calls, when they matter; the records the company holds.
    std::vector<std::wstring> operations;
    size_t records;
    bool responsesNull;
    size_t sessionsLeftOpen;
    bool leftConnected;
  } kCases[] = {
      {"no memory for the record that shares the ticket, once the session is open",
       [](auto& f) { f.observeCall = FailAllocationAfter(L"StartSession", 1); },
       {"com", std::to_wstring(E_OUTOFMEMORY)},
       kRefusedAtOnce,
       0,
       false,
       0,
       false},
      {"no memory for the responses, once everything is in",
       [](auto& f) {
         f.observeCall = FailAllocationAfter(L"DestroyObject", 1, L"SdkRequestService");
       },
       {},
       {},
       150,
       true,
       0,
       false},
      {"Connect refused, then a submission that says nothing",
       [](auto& f) {
         f.failCalls = {CallFailure{L"Connect"},
                        CallFailure{L"SubmitRequest", 2, E_FAIL, ErrorInfoOnFailure::Leave}};
       },
       {"wide", kUnspecified},
       {},
       0,
       false,
       0,
       false},
      {"StartSession refused, then a submission that says nothing",
       [](auto& f) {
         f.failCalls = {CallFailure{L"StartSession"},
                        CallFailure{L"SubmitRequest", 1, E_FAIL, ErrorInfoOnFailure::Leave}};
       },
       {"wide", kUnspecified},
       {},
       0,
       false,
       0,
       false},
      {"StopSession refused",
       [](auto& f) { f.failCalls = {CallFailure{L"StopSession"}}; },
       {},
       {},
       150,
       false,
       1,
       false},
      {"Disconnect refused",
       [](auto& f) { f.failCalls = {CallFailure{L"Disconnect"}}; },
       {},
       {},
       150,
       false,
       0,
       true},
  };
  for (const auto& row : kCases) {
    for (const bool fromFile : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (fromFile ? ", file" : ", text"));
      wchar_t untouched[] = L"host";
      wchar_t* responses = untouched;
      const Outcome outcome = Import(fromFile, row.arrange, &responses);
      EXPECT_EQ(outcome.kind, row.outcome.kind);
      EXPECT_EQ(outcome.text, row.outcome.text);
      if (!row.operations.empty()) {
        EXPECT_EQ(Operations(), row.operations);
      }
      EXPECT_EQ(simulator_->company().records().size(), row.records);
      if (row.outcome.kind != "none") {
        EXPECT_EQ(responses, untouched);
      } else if (row.responsesNull) {
        EXPECT_EQ(responses, nullptr);
        EXPECT_EQ(AllocationFaults::Instance().failures(), 1u);
      } else {
        EXPECT_NE(responses, untouched);
      }
      EXPECT_EQ(simulator_->open_sessions(), row.sessionsLeftOpen);
      EXPECT_EQ(simulator_->connected(), row.leftConnected);
    }
  }
}

TEST_F(SessionFaultsTest, EveryProductCallFailingInTurnEndsAsDesigned) {
  std::vector<CallFailure> calls;
  {
    wchar_t* responses = nullptr;
    ASSERT_EQ(Import(
                  false, [](auto&) {}, &responses)
                  .kind,
              "none");
    calls = zb_test::CallsOf(simulator_->journal(), ErrorInfoOnFailure::Set);
  }
  // The version's three parts, Connect, StartSession, the query, two chunks,
  // StopSession and Disconnect.
  ASSERT_EQ(calls.size(), 10u);
  zb_test::SweepProductCalls(calls, [&](const CallFailure& call, bool fromFile) {
    const zb_test::CallFailureOutcome expected = zb_test::ExpectedOutcome(call, adds_.size());
    wchar_t untouched[] = L"host";
    wchar_t* responses = untouched;
    const Outcome outcome = Import(
        fromFile, [&](zsim::Faults& f) { f.failCalls = {call}; }, &responses);
    EXPECT_EQ(outcome.kind, expected.completes ? "none" : expected.kind);
    EXPECT_EQ(outcome.text, expected.text);
    EXPECT_EQ(simulator_->company().records().size(), expected.records);
    EXPECT_EQ(simulator_->JournalOf(L"StopSession").size(), expected.stopsSession ? 1u : 0u);
    EXPECT_EQ(simulator_->JournalOf(L"Disconnect").size(), expected.disconnects ? 1u : 0u);
    EXPECT_EQ(simulator_->open_sessions(), expected.sessionsLeftOpen);
    EXPECT_EQ(simulator_->connected(), expected.leftConnected);
    if (expected.completes) {
      EXPECT_NE(responses, untouched);
    } else {
      EXPECT_EQ(responses, untouched);
    }
  });
}

}  // namespace
