// GetErrorInfo as a host calls it, through the loaded DLL.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "support/allocation_faults.h"
#include "support/bridge_dll.h"

namespace {

// Checks the texts GetErrorInfo gives and who owns them, with a DLL holder of its own for each
// test. A call puts a newly allocated BSTR in the caller's slot without looking at what was there,
// and the caller frees it with SysFreeString. Two tests make allocations fail through a shared
// fault injector, which they arm just before the calls and disarm straight after, so that later
// allocations succeed again.
class GetErrorInfoTest : public ::testing::Test {
 protected:
  zb_test::BridgeDll dll_;
};

TEST_F(GetErrorInfoTest, GivesEveryMessageExactly) {
  ASSERT_TRUE(dll_.loaded());
  const struct {
    int code;
    const wchar_t* message;
  } kCases[] = {
      {1000, L"Success"},
      {1001, L"Zentavo must be running before attempting to create a new file."},
      {1002, L"Internal error: Unable to save Company File."},
      {1003, L"Internal error: Unable to read ZVW registry entries."},
      {1004, L"Internal error: Unable to connect with Zentavo."},
      {1005, L"Internal error: Unable to create new company file"},
      {1006,
       L"The version of Zentavo that is running is too old.  It does not have the required SDK "
       L"functionality."},
      {1007, L"Internal error: Standard exception caught during Load"},
      {1008, L"Internal error: ATL COM exception caught during Load"},
      {1009, L"Internal error: Unknown exception"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(dll_.Message(row.code), row.message);
  }
}

TEST_F(GetErrorInfoTest, GivesAnEmptyNonNullTextForCodesWithoutOne) {
  ASSERT_TRUE(dll_.loaded());
  for (int code : {0, -1, 999, 1010, 2000, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(code);
    wchar_t* message = nullptr;
    dll_.getErrorInfo(code, &message);
    // SysStringLen gives 0 for a null BSTR as well, so the length check alone could not tell an
    // empty string from none.
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(SysStringLen(message), 0u);
    SysFreeString(message);
  }
}

TEST_F(GetErrorInfoTest, EveryCallHandsOutANewStringAndOverwritesTheSlot) {
  ASSERT_TRUE(dll_.loaded());
  wchar_t* first = nullptr;
  dll_.getErrorInfo(1001, &first);
  wchar_t hostText[] = L"the host's own text";
  wchar_t* second = hostText;  // overwritten, never freed by the library
  dll_.getErrorInfo(1001, &second);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, hostText);
  // Different addresses with equal text show that the library hands out no shared string; freeing
  // both below would otherwise free one string twice.
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, second);
  EXPECT_STREQ(hostText, L"the host's own text");
  SysFreeString(first);
  SysFreeString(second);
}

TEST_F(GetErrorInfoTest, ANullSlotIsLeftAloneAndAllocatesNothing) {
  ASSERT_TRUE(dll_.loaded());
  // Bound as a pointer, as C hosts and binding generators do; the library
  // must neither write through null nor make a string nobody receives.
  zb_test::AllocationFaults& faults = zb_test::AllocationFaults::Instance();
  ASSERT_TRUE(faults.registered());
  faults.Arm(1, true, nullptr, zb_test::AllocationFaults::Counting::TaskAllocatorOnly);
  for (int code : {1000, 1009, 0}) dll_.getErrorInfo(code, nullptr);
  faults.Disarm();
  // The injector was armed to fail an allocation, so a count of zero means that none of the three
  // calls tried to make one.
  EXPECT_EQ(faults.failures(), 0u);
  EXPECT_EQ(dll_.Message(1000), L"Success");
}

TEST_F(GetErrorInfoTest, WorksOnAThreadWithoutComAndWithoutTheProduct) {
  ASSERT_TRUE(dll_.loaded());
  ASSERT_EQ(FindWindowA("KoruFrame", nullptr), nullptr);
  std::wstring text;
  // The new thread never initialises COM. The join comes before the text is read, so the two
  // threads do not race for it.
  std::thread([&] { text = dll_.Message(1006).value_or(L"<null>"); }).join();
  // The 52 characters reach through both spaces after the full stop, so a text with a single space
  // there fails.
  EXPECT_EQ(text.substr(0, 52), L"The version of Zentavo that is running is too old.  ");
}

TEST_F(GetErrorInfoTest, OutOfMemoryLeavesTheSlotAsItWasAndThrowsNothing) {
  ASSERT_TRUE(dll_.loaded());
  zb_test::AllocationFaults& faults = zb_test::AllocationFaults::Instance();
  ASSERT_TRUE(faults.registered());
  wchar_t hostText[] = L"the host's own text";
  wchar_t* message = hostText;
  faults.Arm(1, true, nullptr, zb_test::AllocationFaults::Counting::TaskAllocatorOnly);
  dll_.getErrorInfo(1003, &message);
  faults.Disarm();
  // The unchanged slot below counts as proof only if an allocation really failed during the call.
  EXPECT_GT(faults.failures(), 0u) << "the message's string was never allocated";
  EXPECT_EQ(message, hostText);
  // Once memory is back, so are the messages.
  EXPECT_EQ(dll_.Message(1003), L"Internal error: Unable to read ZVW registry entries.");
}

}  // namespace
