// The probes that the leak checks of the other tests stand on: without
// these, a check that nothing was left open could pass blind.

// oleauto.h needs the definitions of windows.h first.
#include <windows.h>

#include <gtest/gtest.h>
#include <oleauto.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "platform/scoped_resource.h"
#include "support/allocation_faults.h"
#include "support/open_handles.h"
#include "support/process_figures.h"

namespace {

using zb_test::AllocationFaults;

TEST(LeakProbesTest, OpenHandlesSeeOneOpenAndClose) {
  const std::set<uintptr_t> before = zb_test::OpenHandles();
  EXPECT_FALSE(before.empty()) << "a process always holds some handles";
  {
    const zb::ScopedKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    EXPECT_EQ(zb_test::Added(before, zb_test::OpenHandles()),
              std::set<uintptr_t>{reinterpret_cast<uintptr_t>(event.get())});
  }
  EXPECT_EQ(zb_test::OpenHandles(), before);
}

TEST(LeakProbesTest, MappedViewsSeeAViewMappedAndUnmapped) {
  const std::set<uintptr_t> before = zb_test::MappedViews();
  {
    const zb::ScopedKernelHandle section(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, nullptr));
    ASSERT_TRUE(section);
    const zb::ScopedMappedView view(MapViewOfFile(section.get(), FILE_MAP_READ, 0, 0, 0));
    ASSERT_TRUE(view);
    EXPECT_EQ(zb_test::Added(before, zb_test::MappedViews()),
              std::set<uintptr_t>{reinterpret_cast<uintptr_t>(view.get())});
  }
  EXPECT_EQ(zb_test::MappedViews(), before);
}

int g_spared = 0;
// Where an allocation goes, so that the compiler cannot leave it out.
int* volatile g_escaped = nullptr;
int Spared() { return g_spared; }

TEST(LeakProbesTest, TheFailingAllocatorCountsAndFailsTheChosenAllocationOnly) {
  AllocationFaults& faults = AllocationFaults::Instance();
  ASSERT_TRUE(faults.registered());
  // The heap, the runtime's operator new on it, and the strings, in one
  // count: the third allocation fails, and only it.
  faults.Arm(3, false, &Spared);
  void* first = std::malloc(16);
  BSTR second = SysAllocString(L"second");
  g_spared = 1;
  BSTR spared = SysAllocString(L"spared");
  g_spared = 0;
  BSTR third = SysAllocString(L"third");
  bool fourthFailed = false;
  try {
    g_escaped = new int(4);
  } catch (const std::bad_alloc&) {
    fourthFailed = true;
  }
  faults.Disarm();
  delete g_escaped;
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(spared, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_FALSE(fourthFailed);
  EXPECT_EQ(faults.counted(), 4u);
  EXPECT_EQ(faults.failures(), 1u);
  std::free(first);
  SysFreeString(second);
  SysFreeString(spared);

  // From the chosen one on, with |failingOn|. (Strings only: with malloc
  // failing for good, the runtime cannot even throw bad_alloc.)
  faults.Arm(2, true);
  BSTR kept = SysAllocString(L"kept");
  BSTR lost = SysAllocString(L"lost");
  BSTR alsoLost = SysAllocString(L"also lost");
  faults.Disarm();
  EXPECT_NE(kept, nullptr);
  EXPECT_EQ(lost, nullptr);
  EXPECT_EQ(alsoLost, nullptr);
  EXPECT_EQ(faults.failures(), 2u);
  SysFreeString(kept);
}

TEST(LeakProbesTest, LiveTaskBlocksSeeAStringMadeAndFreed) {
  AllocationFaults& faults = AllocationFaults::Instance();
  ASSERT_TRUE(faults.registered());
  const size_t before = faults.live_task_blocks();
  BSTR text = SysAllocString(L"kept");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(faults.live_task_blocks(), before + 1);
  SysFreeString(text);
  EXPECT_EQ(faults.live_task_blocks(), before);
}

}  // namespace
