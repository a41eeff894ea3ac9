// Every allocation of an import, failed in turn: the Nth allocation fails,
// for N = 1, 2, ... until an import meets no failure and succeeds. However
// each run ends, it ends in a result code: never in success with a record
// missing, nor in failure with every record in (a host that retries would
// import them twice); with the product's session stopped and disconnected
// and nothing left open. The exports are linked into this program, so that every
// allocation they make can fail; through the DLL its strings can, and its own
// heap too once its heap imports are bound to the count.
//
// Memory also runs out for good: every allocation from the Nth on fails, for
// the wind-down as well. The roads that fail so go through the DLL, whose
// runtime is made ready at load to throw without the heap.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "interface/exports.h"
#include "platform/com_apartment.h"
#include "simulator.h"
#include "support/allocation_faults.h"
#include "support/bridge_dll.h"
#include "support/left_open.h"
#include "support/request_documents.h"
#include "support/temp_file.h"

namespace {

using zb_test::AllocationFaults;

wchar_t kText1[] = L"Migration Tool";
wchar_t kText2[] = L"{connect}";
wchar_t kLabel[] = L"Importing";

// The callback is host code: it allocates nothing, so as not to count.
unsigned long g_lastCount = 0;
void __stdcall RecordProgress(int, unsigned long count) { g_lastCount = count; }

// Two chunks, of 100 and 1 elements, with as few bytes as will do.
std::vector<std::wstring> SmallAdds() {
  std::vector<std::wstring> adds;
  for (int i = 1; i <= 101; ++i) {
    adds.push_back(L"<CustomerAdd><Name>C" + std::to_wstring(i) + L"</Name></CustomerAdd>");
  }
  return adds;
}

using ExportFile = int(__cdecl*)(short, short, short, wchar_t*, wchar_t*, wchar_t*, wchar_t*,
                                 ProgressCallback, wchar_t**);
using ExportText = int(__cdecl*)(short, short, short, wchar_t*, wchar_t*, wchar_t*, wchar_t*,
                                 wchar_t**);

struct Road {
  const char* name;
  bool fromFile;
  bool throughDll;
  // Every allocation after the chosen one fails as well: memory that stays
  // gone, for the wind-down too. Only through the DLL: this program's own
  // runtime is not made ready to throw without the heap, and would die of a
  // stack overflow.
  bool failingOn;
  // The DLL's own C++ heap is counted and failed as well as its strings.
  bool dllHeap;
};

void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

class AllocationSweepTest : public ::testing::TestWithParam<Road> {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(apartment_.hr());
    ASSERT_TRUE(AllocationFaults::Instance().registered());
    if (GetParam().throughDll) {
      ASSERT_TRUE(dll_.loaded());
      if (GetParam().dllHeap) {
        ASSERT_TRUE(AllocationFaults::Instance().FailHeapOf(dll_.module()));
      }
      exportFile_ = dll_.exportFileToDesktop;
      exportText_ = dll_.exportXmlToDesktop;
    }
  }

  int Import(wchar_t** responses) {
    if (GetParam().fromFile) {
      return exportFile_(13, 0, 0, kText1, kText2, file_.c_path(), kLabel, &RecordProgress,
                         responses);
    }
    return exportText_(13, 0, 0, kText1, kText2, &text_[0], kLabel, responses);
  }

  zb::ComApartment apartment_;
  zb_test::BridgeDll dll_;
  ExportFile exportFile_ = &ZbExportFileToDesktop;
  ExportText exportText_ = &ZbExportXMLToDesktop;
  const std::vector<std::wstring> adds_ = SmallAdds();
  std::wstring text_ = zb_test::AddRequestsDocument(adds_);
  zb_test::TempFile file_{zb_test::Utf8(text_)};
};

// What one import with one failed allocation left behind.
struct ImportRun {
  int result = 0;
  bool failed = false;  // the chosen allocation came, and failed
  std::vector<zsim::Record> records;
  wchar_t* responses = nullptr;
  zb_test::LeftOpen left;
};

TEST_P(AllocationSweepTest, EveryFailureEndsInACodeWithNothingLeftOpen) {
  AllocationFaults& faults = AllocationFaults::Instance();
  auto simulator = zsim::Simulator::Start();
  wchar_t untouched[] = L"host";
  const auto importFailingAt = [&](unsigned failAt) {
    ImportRun run;
    run.left = zb_test::RunAndSeeWhatIsLeftOpen([&] {
      simulator->company() = zsim::Company::MakeNew();
      simulator->ClearJournal();
      run.responses = untouched;
      faults.Arm(failAt, GetParam().failingOn, &zsim::ProductCallsUnderWay);
      run.result = Import(&run.responses);
      faults.Disarm();
      run.failed = faults.failures() > 0;
      run.records = simulator->company().records();
      if (run.result == 1000) SysFreeString(run.responses);
    });
    return run;
  };
  // What COM and the runtime make once and keep is made here.
  ASSERT_EQ(importFailingAt(0).result, 1000);

  std::map<int, unsigned> results;
  unsigned failAt = 1;
  for (;; ++failAt) {
    SCOPED_TRACE("allocation " + std::to_string(failAt));
    const ImportRun run = importFailingAt(failAt);
    if (run.result == 1000) {
      EXPECT_EQ(run.records, zb_test::RecordsOf(adds_));
      EXPECT_NE(run.responses, untouched);
      // Null only when it was the responses' own string that could not be made.
      if (!run.failed) {
        EXPECT_NE(run.responses, nullptr);
      }
    } else {
      // Memory that runs out is no standard exception.
      EXPECT_TRUE(run.result == 1009 || run.result == 1006) << run.result;
      EXPECT_EQ(run.responses, untouched);
      // Whole chunks before the failure, and never all of them.
      EXPECT_TRUE(run.records.size() == 0 || run.records.size() == 100) << run.records.size();
    }
    EXPECT_EQ(simulator->open_sessions(), 0u);
    EXPECT_FALSE(simulator->connected());
    EXPECT_EQ(simulator->live_objects(), 0);
    EXPECT_EQ(simulator->outstanding_references(), 0);
    EXPECT_EQ(run.left.handles, std::set<uintptr_t>());
    EXPECT_EQ(run.left.views, std::set<uintptr_t>());
    EXPECT_EQ(run.left.taskBlocks, 0);
    if (!run.failed) {
      EXPECT_EQ(run.result, 1000);
      break;
    }
    ++results[run.result];
    if (HasFailure() || failAt == 20000) break;
  }
  std::printf("%s: %u allocations, each failed in turn; results:", GetParam().name, failAt - 1);
  for (const auto& [result, times] : results) std::printf(" %d x%u", result, times);
  std::printf("\n");
}

INSTANTIATE_TEST_SUITE_P(
    Roads, AllocationSweepTest,
    ::testing::Values(Road{"file", true, false, false, false},
                      Road{"text", false, false, false, false},
                      Road{"file_through_the_dll", true, true, false, false},
                      Road{"text_through_the_dll", false, true, false, false},
                      Road{"file_through_the_dll_strings_gone", true, true, true, false},
                      Road{"text_through_the_dll_strings_gone", false, true, true, false},
                      Road{"file_through_the_dll_heap_too", true, true, false, true},
                      Road{"text_through_the_dll_heap_too", false, true, false, true},
                      Road{"file_through_the_dll_memory_gone", true, true, true, true},
                      Road{"text_through_the_dll_memory_gone", false, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
