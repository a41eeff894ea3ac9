// What a host sees of the faults at the edges of a session and of every
// product call failing in turn, through the loaded DLL: the code, its slot,
// the error information left on its thread, and a product whose session and
// connection were wound down.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/com_apartment.h"
#include "simulator.h"
#include "support/allocation_faults.h"
#include "support/bridge_dll.h"
#include "support/debug_output_capture.h"
#include "support/left_open.h"
#include "support/product_call_sweep.h"
#include "support/request_documents.h"
#include "support/temp_file.h"

namespace {

using zb_test::AllocationFaults;
using zsim::CallFailure;
using zsim::ErrorInfoOnFailure;

wchar_t kText1[] = L"Migration Tool";
wchar_t kText2[] = L"{connect}";
wchar_t kLabel[] = L"Importing";
constexpr char kUnknownLine[] = "Exception in ExportFile: Dont know which one";

// Arms the failing allocator from inside the product's |operation| call, to
// fail the first string the DLL makes after the call returns.
std::function<void(const zsim::JournalEntry&)> FailStringAfter(std::wstring operation) {
  return [=](const zsim::JournalEntry& entry) {
    if (entry.operation == operation) {
      AllocationFaults::Instance().Arm(1, false, &zsim::ProductCallsUnderWay);
    }
  };
}

class ImportFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(apartment_.hr());
    ASSERT_TRUE(dll_.loaded());
    ASSERT_TRUE(AllocationFaults::Instance().registered());
    ASSERT_EQ(Import(
                  false, [](auto&) {}, nullptr),
              1000);
  }
  void TearDown() override { simulator_.reset(); }

  // Imports the document into a new simulated product, arranged by |arrange|, and
  // checks what every import must leave: nothing open, no object or
  // reference of the product held, no error information on the host's
  // thread, and for the file import one debug line when it fails.
  int Import(bool fromFile, const std::function<void(zsim::Faults&)>& arrange,
             wchar_t** responses) {
    wchar_t* const given = responses ? *responses : nullptr;
    int result = 0;
    std::vector<std::string> lines;
    zb_test::ImportIntoFreshProduct(
        simulator_, arrange,
        [&] {
          if (responses) *responses = given;
          zb_test::DebugOutputCapture capture;
          result = fromFile ? dll_.exportFileToDesktop(13, 0, 0, kText1, kText2, file_.c_path(),
                                                       kLabel, nullptr, responses)
                            : dll_.exportXmlToDesktop(13, 0, 0, kText1, kText2, &text_[0], kLabel,
                                                      responses);
          lines = capture.LinesStartingWith("Exception");
        },
        [&] {
          if (result == 1000 && responses && *responses) SysFreeString(*responses);
        });
    EXPECT_EQ(lines, fromFile && result != 1000 ? std::vector<std::string>{kUnknownLine}
                                                : std::vector<std::string>{});
    return result;
  }

  zb::ComApartment apartment_;
  zb_test::BridgeDll dll_;
  std::unique_ptr<zsim::Simulator> simulator_;
  const std::vector<std::wstring> adds_ = zb_test::NumberedCustomers(150);
  std::wstring text_ = zb_test::AddRequestsDocument(adds_);
  zb_test::TempFile file_{zb_test::Utf8(text_)};
};

TEST_F(ImportFaultsTest, EachFaultAtTheEdgesOfASessionIsWhatTheHostIsTold) {
  const struct {
    const char* name;
    std::function<void(zsim::Faults&)> arrange;
    int result;
    size_t records;
    bool responsesNull;
    size_t sessionsLeftOpen;
    bool leftConnected;
  } kCases[] = {
      {"no memory for a string, once the session is open",
       [](auto& f) { f.observeCall = FailStringAfter(L"StartSession"); }, 1009, 0, false, 0, false},
      {"no memory for the responses, once everything is in",
       [](auto& f) { f.observeCall = FailStringAfter(L"Disconnect"); }, 1000, 150, true, 0, false},
      {"Connect refused", [](auto& f) { f.failCalls = {CallFailure{L"Connect"}}; }, 1000, 150,
       false, 0, false},
      {"StartSession refused, then a submission that says nothing",
       [](auto& f) {
         f.failCalls = {CallFailure{L"StartSession"},
                        CallFailure{L"SubmitRequest", 1, E_FAIL, ErrorInfoOnFailure::Leave}};
       },
       1009, 0, false, 0, false},
      {"StopSession refused", [](auto& f) { f.failCalls = {CallFailure{L"StopSession"}}; }, 1000,
       150, false, 1, false},
      {"Disconnect refused", [](auto& f) { f.failCalls = {CallFailure{L"Disconnect"}}; }, 1000, 150,
       false, 0, true},
  };
  for (const auto& row : kCases) {
    for (const bool fromFile : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (fromFile ? ", file" : ", text"));
      wchar_t untouched[] = L"host";
      wchar_t* responses = untouched;
      EXPECT_EQ(Import(fromFile, row.arrange, &responses), row.result);
      EXPECT_EQ(simulator_->company().records().size(), row.records);
      if (row.result != 1000) {
        EXPECT_EQ(responses, untouched);
      } else if (row.responsesNull) {
        EXPECT_EQ(responses, nullptr);
        EXPECT_EQ(AllocationFaults::Instance().failures(), 1u);
      } else {
        EXPECT_NE(responses, untouched);
        EXPECT_NE(responses, nullptr);
      }
      EXPECT_EQ(simulator_->open_sessions(), row.sessionsLeftOpen);
      EXPECT_EQ(simulator_->connected(), row.leftConnected);
    }
  }
}

TEST_F(ImportFaultsTest, EveryProductCallFailingInTurnEndsInItsCode) {
  ASSERT_EQ(Import(
                false, [](auto&) {}, nullptr),
            1000);
  const std::vector<CallFailure> calls =
      zb_test::CallsOf(simulator_->journal(), ErrorInfoOnFailure::Set);
  // The export's own version check, then the session's calls.
  ASSERT_EQ(calls.size(), 13u);
  zb_test::SweepProductCalls(calls, [&](const CallFailure& call, bool fromFile) {
    const zb_test::CallFailureOutcome expected = zb_test::ExpectedOutcome(call, adds_.size());
    wchar_t untouched[] = L"host";
    wchar_t* responses = untouched;
    const int result = Import(
        fromFile, [&](zsim::Faults& f) { f.failCalls = {call}; }, &responses);
    EXPECT_EQ(result, expected.completes ? 1000 : 1009);
    EXPECT_EQ(simulator_->company().records().size(), expected.records);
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
