#pragma once

// Every call an import makes to the product, failed in turn: which calls a
// successful import makes, how an import must end when one of them fails,
// the sweep over them and the run of one import in a fresh product with what
// it must leave behind. Shared by the session's tests, which see the
// failure's text, and the exports' tests, which see the code.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "simulator.h"
#include "support/allocation_faults.h"
#include "support/left_open.h"
#include "support/request_documents.h"

namespace zb_test {

// What the sweep fails the calls with, so that its code shows in the texts.
inline constexpr HRESULT kInjectedFailure = static_cast<HRESULT>(0x80040998L);

// The product calls of |journal| (every operation but the making and the
// destruction of objects), each as the failure that picks it.
inline std::vector<zsim::CallFailure> CallsOf(const std::vector<zsim::JournalEntry>& journal,
                                              zsim::ErrorInfoOnFailure errorInfo) {
  std::vector<zsim::CallFailure> calls;
  std::vector<std::pair<std::wstring, unsigned>> seen;
  for (const auto& entry : journal) {
    if (entry.operation == L"CreateObject" || entry.operation == L"DestroyObject") continue;
    unsigned number = 1;
    for (const auto& [operation, count] : seen) {
      if (operation == entry.operation) number = count + 1;
    }
    seen.emplace_back(entry.operation, number);
    calls.push_back(zsim::CallFailure{entry.operation, number, kInjectedFailure, errorInfo});
  }
  return calls;
}

// How an import ends when |failure| is the one call of it that fails.
struct CallFailureOutcome {
  // The import goes on to success: the library ignores this failure.
  bool completes = false;
  // What the session layer raises otherwise: "com" (a failed version read),
  // or "wide" with |text|.
  std::string kind;
  std::wstring text;
  // Records of the document that the product holds afterwards.
  size_t records = 0;
  // The calls of the wind-down that still come.
  bool stopsSession = false;
  bool disconnects = false;
  // What the product refused to end.
  size_t sessionsLeftOpen = 0;
  bool leftConnected = false;
};

// |records| is the document's count, in chunks of 100. A failed version read
// ends the import wherever it comes: in the export's own check or in the
// session's.
inline CallFailureOutcome ExpectedOutcome(const zsim::CallFailure& failure, size_t records) {
  const std::wstring& operation = failure.operation;
  CallFailureOutcome outcome;
  const std::wstring unspecified =
      L"Internal error: Zentavo desktop edition returned an unspecified error while processing "
      L"the xml request.  (80040998)";
  const std::wstring described = L"Internal error: " + zsim::InjectedFailureDescription(operation);
  if (operation.compare(0, 10, L"GetVersion") == 0) {
    outcome.kind = "com";
    outcome.text = std::to_wstring(kInjectedFailure);
  } else if (operation == L"Connect") {
    outcome = {true, "", L"", records, true, false, 0, false};
  } else if (operation == L"StartSession") {
    // The session goes on without a ticket, and the product refuses the
    // account query with an error of its own.
    outcome = {false, "wide", std::wstring(L"Internal error: ") + zsim::kNoSessionDescription,
               0,     false,  true,
               0,     false};
  } else if (operation == L"StopSession") {
    outcome = {true, "", L"", records, true, true, 1, false};
  } else if (operation == L"Disconnect") {
    outcome = {true, "", L"", records, true, true, 0, true};
  } else if (operation == L"SubmitRequest") {
    // The first is the account query; every later one a chunk of 100.
    const size_t chunksBefore = failure.number >= 2 ? failure.number - 2 : 0;
    const size_t accepted = chunksBefore * 100 < records ? chunksBefore * 100 : records;
    outcome = {false,
               "wide",
               failure.errorInfo == zsim::ErrorInfoOnFailure::Set ? described : unspecified,
               accepted,
               true,
               true,
               0,
               false};
  }
  return outcome;
}

// Whether the calling thread holds error information; reading it takes it
// off the thread.
inline bool TakeThreadErrorInfo() {
  IErrorInfo* info = nullptr;
  const HRESULT hr = ::GetErrorInfo(0, &info);
  if (info) info->Release();
  return hr == S_OK && info != nullptr;
}

// Runs |import| against a new simulated product in |simulator|, arranged by
// |arrange|, then disarms the failing allocator and stops the product, and
// checks what every import must leave however it ended: nothing open, no
// object or reference of the product held, no error information on the
// thread. |release| frees what the import handed out; both run twice when
// the first run left something open (see RunAndSeeWhatIsLeftOpen).
inline void ImportIntoFreshProduct(std::unique_ptr<zsim::Simulator>& simulator,
                                   const std::function<void(zsim::Faults&)>& arrange,
                                   const std::function<void()>& import,
                                   const std::function<void()>& release) {
  bool errorInfoLeft = false;
  const LeftOpen left = RunAndSeeWhatIsLeftOpen([&] {
    simulator.reset();
    simulator = zsim::Simulator::Start();
    arrange(simulator->faults());
    import();
    AllocationFaults::Instance().Disarm();
    simulator->faults().observeCall = nullptr;
    simulator->Stop();
    errorInfoLeft = TakeThreadErrorInfo();
    release();
  });
  EXPECT_FALSE(errorInfoLeft) << "error information left on the thread";
  EXPECT_EQ(simulator->live_objects(), 0);
  EXPECT_EQ(simulator->outstanding_references(), 0);
  EXPECT_EQ(left.handles, std::set<uintptr_t>());
  EXPECT_EQ(left.views, std::set<uintptr_t>());
  EXPECT_EQ(left.taskBlocks, 0);
}

// Calls |check| with each of |calls| failing alone, with each kind of error
// information the product may leave, by file and by text.
inline void SweepProductCalls(
    const std::vector<zsim::CallFailure>& calls,
    const std::function<void(const zsim::CallFailure& call, bool fromFile)>& check) {
  for (const zsim::ErrorInfoOnFailure errorInfo :
       {zsim::ErrorInfoOnFailure::Set, zsim::ErrorInfoOnFailure::Clear,
        zsim::ErrorInfoOnFailure::Leave}) {
    for (zsim::CallFailure call : calls) {
      call.errorInfo = errorInfo;
      for (const bool fromFile : {true, false}) {
        SCOPED_TRACE(Utf8(call.operation) + " " + std::to_string(call.number) +
                     ", error information " + std::to_string(static_cast<int>(errorInfo)) +
                     (fromFile ? ", file" : ", text"));
        check(call, fromFile);
      }
    }
  }
}

}  // namespace zb_test
