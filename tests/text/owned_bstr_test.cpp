/*
 * Exercises the functions that make BSTRs from wide and narrow text and the holder that owns the
 * result. One table runs the plain, nothrow and narrow forms through null, empty and ordinary
 * text, and separate tests cover the thread's code page, failed allocations and the handover of
 * ownership. Most tests read results back through BstrText, which has a test of its own at the
 * end.
 */
#include "text/owned_bstr.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

#include "platform/failures.h"
#include "support/allocation_faults.h"
#include "support/row_names.h"
#include "support/thread_locale.h"

namespace zb {
namespace {

using namespace std::string_literals;
using zb_test::ThreadLocale;

const LCID kJapanese = MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), SORT_DEFAULT);

// The call is kept as a captureless lambda, so one table can mix forms with different parameter
// types. The length stands beside the text because the text may hold NULs, where a search for the
// terminator would stop short.
struct MakeCase {
  const char* name;
  OwnedBstr (*make)();
  const wchar_t* expected;  // null: nothing is held
  UINT expectedLength;
};

// The literal with a NUL in the middle appears twice: passed as a pointer it ends at the first NUL
// and gives length 1, passed as a std::wstring it brings its own length and gives 3.
const MakeCase kMakeCases[] = {
    {"wide null holds nothing", [] { return MakeBstr(nullptr); }, nullptr, 0},
    {"wide empty is an empty string, not null", [] { return MakeBstr(L""); }, L"", 0},
    {"wide text is copied", [] { return MakeBstr(L"message"); }, L"message", 7},
    {"nothrow null holds nothing",
     [] { return MakeBstrNothrow(static_cast<const wchar_t*>(nullptr)); }, nullptr, 0},
    {"nothrow empty", [] { return MakeBstrNothrow(L""); }, L"", 0},
    {"nothrow text is copied", [] { return MakeBstrNothrow(L"ticket"); }, L"ticket", 6},
    {"a pointer stops at the first NUL", [] { return MakeBstrNothrow(L"a\0b"); }, L"a", 1},
    {"a view keeps embedded NULs", [] { return MakeBstrNothrow(L"a\0b"s); }, L"a\0b", 3},
    {"an empty view is an empty string", [] { return MakeBstrNothrow(std::wstring_view()); }, L"",
     0},
    {"narrow null holds nothing", [] { return MakeBstrFromNarrow(nullptr); }, nullptr, 0},
    {"narrow empty is an empty string, not null", [] { return MakeBstrFromNarrow(""); }, L"", 0},
    {"narrow text is converted", [] { return MakeBstrFromNarrow("C:\\Data\\books.zvw"); },
     L"C:\\Data\\books.zvw", 17},
};

// Failures name the row rather than dump its bytes.
void PrintTo(const MakeCase& row, std::ostream* out) { *out << row.name; }

class OwnedBstrMakeTest : public ::testing::TestWithParam<MakeCase> {};

TEST_P(OwnedBstrMakeTest, HoldsACopyOfExactlyTheText) {
  const MakeCase& row = GetParam();
  const OwnedBstr holder = row.make();
  // A null BSTR and an empty one read alike through BstrText, so only the check of the pointer
  // itself tells them apart.
  if (!row.expected) {
    EXPECT_EQ(holder.get(), nullptr);
    EXPECT_EQ(BstrText(holder.get()), L"");
    return;
  }
  ASSERT_NE(holder.get(), nullptr);
  // A different address shows that the holder has a copy and not the caller's pointer.
  EXPECT_NE(holder.get(), row.expected);
  EXPECT_EQ(SysStringLen(holder.get()), row.expectedLength);
  EXPECT_EQ(BstrText(holder.get()), std::wstring(row.expected, row.expectedLength));
  // The terminator lies just past the counted length, so this index is valid even for an empty
  // string.
  EXPECT_EQ(holder.get()[row.expectedLength], L'\0');
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnedBstrMakeTest, ::testing::ValuesIn(kMakeCases),
                         zb_test::RowName());

TEST(OwnedBstrTest, NarrowTextUsesTheThreadsCodePage) {
  ThreadLocale japanese(kJapanese);
  // If the locale had not taken effect, the check below would fail for a reason that has nothing
  // to do with the conversion.
  ASSERT_EQ(GetThreadLocale(), kJapanese);
  // In code page 932 these four bytes are two characters.
  EXPECT_EQ(BstrText(MakeBstrFromNarrow("\x82\xA0\x82\xA2").get()), L"\u3042\u3044");
}

// The failure policy is in the name: the plain forms raise the library's
// out-of-memory exception, the nothrow forms hold nothing.
TEST(OwnedBstrTest, OutOfMemoryRaisesOrHoldsNothingAsTheNameSays) {
  zb_test::AllocationFaults& faults = zb_test::AllocationFaults::Instance();
  ASSERT_TRUE(faults.registered());
  faults.Arm(1, true, nullptr, zb_test::AllocationFaults::Counting::TaskAllocatorOnly);
  EXPECT_THROW(MakeBstr(L"text"), MemoryException);
  EXPECT_THROW(MakeBstrFromNarrow("text"), MemoryException);
  // Empty text is allocated too, so it can run out of memory like any other.
  EXPECT_THROW(MakeBstrFromNarrow(""), MemoryException);
  EXPECT_EQ(MakeBstrNothrow(L"text").get(), nullptr);
  EXPECT_EQ(MakeBstrNothrow(L"text"s).get(), nullptr);
  faults.Disarm();
  // Five calls run between Arm and Disarm, and each must meet its own failure.
  EXPECT_GE(faults.failures(), 5u);
  EXPECT_EQ(BstrText(MakeBstr(L"text").get()), L"text");
}

TEST(OwnedBstrTest, ReleaseHandsTheVeryStringOver) {
  BSTR original = SysAllocString(L"ticket");
  OwnedBstr holder(original);
  EXPECT_EQ(holder.get(), original);
  BSTR received = holder.release();
  EXPECT_EQ(received, original);
  EXPECT_EQ(holder.get(), nullptr);
  // After release() the holder is null and no longer frees the string, so the test has to.
  SysFreeString(received);
}

TEST(OwnedBstrTest, PutEmptiesTheHolderBeforeHandingOutTheSlot) {
  OwnedBstr holder = MakeBstr(L"old");
  // The slot lies inside the holder: what is written through it belongs to the holder, and a
  // string still held there would be leaked by the write.
  BSTR* slot = holder.put();
  EXPECT_EQ(*slot, nullptr);
  *slot = SysAllocString(L"new");
  EXPECT_EQ(BstrText(holder.get()), L"new");
}

TEST(OwnedBstrTest, BstrTextReadsTheWholeString) {
  // Four characters are counted here, the last of them a NUL, so a reader that trims at either NUL
  // fails.
  const OwnedBstr withNul = MakeBstrNothrow(L"a\0b\0"s);
  EXPECT_EQ(BstrText(withNul.get()), L"a\0b\0"s);
  EXPECT_EQ(BstrText(nullptr), L"");
}

}  // namespace
}  // namespace zb
