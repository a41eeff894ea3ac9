#include "text/owned_bstr.h"
#include "support/thread_locale.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace zb {
namespace {

std::wstring TextOf(const OwnedBstr& holder) { return std::wstring(holder.get(), holder.length()); }

using zb_test::ThreadLocale;

const LCID kJapanese = MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), SORT_DEFAULT);

TEST(OwnedBstrTest, NullNarrowTextHoldsNothingAndHandsOverNull) {
  OwnedBstr holder = OwnedBstr::FromNarrow(nullptr);
  EXPECT_EQ(holder.get(), nullptr);
  EXPECT_EQ(holder.length(), 0u);
  EXPECT_EQ(holder.Release(), nullptr);
}

TEST(OwnedBstrTest, NullWideTextHoldsNothing) {
  EXPECT_EQ(OwnedBstr::FromWide(nullptr).get(), nullptr);
}

TEST(OwnedBstrTest, EmptyTextGivesAnEmptyStringNotNull) {
  OwnedBstr narrow = OwnedBstr::FromNarrow("");
  OwnedBstr wide = OwnedBstr::FromWide(L"");
  EXPECT_NE(narrow.get(), nullptr);
  EXPECT_EQ(narrow.length(), 0u);
  EXPECT_NE(wide.get(), nullptr);
  EXPECT_EQ(wide.length(), 0u);
}

TEST(OwnedBstrTest, CopiesTheText) {
  EXPECT_EQ(TextOf(OwnedBstr::FromNarrow("C:\\Data\\books.zvw")), L"C:\\Data\\books.zvw");
  const wchar_t source[] = L"message";
  OwnedBstr wide = OwnedBstr::FromWide(source);
  EXPECT_NE(wide.get(), source);
  EXPECT_EQ(TextOf(wide), L"message");
}

TEST(OwnedBstrTest, NarrowTextUsesTheThreadsCodePage) {
  ThreadLocale japanese(kJapanese);
  ASSERT_EQ(GetThreadLocale(), kJapanese);
  // In code page 932 these four bytes are two characters.
  EXPECT_EQ(TextOf(OwnedBstr::FromNarrow("\x82\xA0\x82\xA2")), L"\u3042\u3044");
}

TEST(OwnedBstrTest, ReleaseHandsTheVeryStringOver) {
  BSTR original = SysAllocString(L"ticket");
  OwnedBstr holder = OwnedBstr::Adopt(original);
  EXPECT_EQ(holder.get(), original);
  BSTR received = holder.Release();
  EXPECT_EQ(received, original);
  EXPECT_EQ(holder.get(), nullptr);
  SysFreeString(received);
}

TEST(OwnedBstrTest, MoveLeavesTheSourceEmpty) {
  OwnedBstr first = OwnedBstr::FromWide(L"one");
  BSTR held = first.get();
  OwnedBstr second(std::move(first));
  EXPECT_EQ(first.get(), nullptr);
  EXPECT_EQ(second.get(), held);

  OwnedBstr third = OwnedBstr::FromWide(L"three");
  third = std::move(second);
  EXPECT_EQ(second.get(), nullptr);
  EXPECT_EQ(third.get(), held);
}

TEST(OwnedBstrTest, ReceiveEmptiesTheHolderBeforeHandingOutTheSlot) {
  OwnedBstr holder = OwnedBstr::FromWide(L"old");
  BSTR* slot = holder.Receive();
  EXPECT_EQ(*slot, nullptr);
  *slot = SysAllocString(L"new");
  EXPECT_EQ(TextOf(holder), L"new");
}

}  // namespace
}  // namespace zb
