/*
 * Checks the short-lived conversions between narrow and wide text, whose objects keep short
 * results in their own storage and longer ones on the heap. Null input and a failed allocation
 * both show as a null result, so the tests look at get() before they read the text. The code page
 * follows the thread's locale, which the tests set for their own scope. The last test converts a
 * long text on a thread with a small stack, to show that the frame does not grow with the input.
 */
#include "text/temporary_conversions.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "platform/scoped_resource.h"
#include "support/nothrow_new_failure.h"
#include "support/thread_locale.h"

namespace zb {
namespace {

using zb_test::ThreadLocale;

const LCID kEnglish = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
// Its code page is 932, where a character can take two bytes; the English one uses 1252 with a
// byte for each.
const LCID kJapanese = MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), SORT_DEFAULT);

struct RoundTripCase {
  const char* name;
  std::string narrow;
};

// Lengths around the object's own storage: the last that fits and the first
// that goes to the heap.
const RoundTripCase kRoundTripCases[] = {
    {"empty", ""},
    {"short path", "C:\\Company\\books.zvw"},
    {"fills the inline storage", std::string(kTemporaryInlineElements - 1, 'a')},
    {"one past the inline storage", std::string(kTemporaryInlineElements, 'b')},
    {"far past it", std::string(10000, 'c')},
};

// The terminator takes one element, so a text of kTemporaryInlineElements - 1 characters is the
// longest that fits inside the object.
TEST(TemporaryConversions, RoundTripsAtEveryLength) {
  for (const RoundTripCase& row : kRoundTripCases) {
    SCOPED_TRACE(row.name);
    NarrowToWideTemp wide(row.narrow.c_str());
    ASSERT_NE(wide.get(), nullptr);
    // Widening byte by byte equals the conversion only for ASCII, so new rows have to stay within
    // it.
    EXPECT_EQ(std::wstring(wide.get()), std::wstring(row.narrow.begin(), row.narrow.end()));
    WideToNarrowTemp narrow(wide.get());
    ASSERT_NE(narrow.get(), nullptr);
    EXPECT_EQ(std::string(narrow.get()), row.narrow);
  }
}

TEST(TemporaryConversions, NullGivesNull) {
  EXPECT_EQ(NarrowToWideTemp(nullptr).get(), nullptr);
  EXPECT_EQ(WideToNarrowTemp(nullptr).get(), nullptr);
}

TEST(TemporaryConversions, RefusesInputAtTheLengthLimit) {
  EXPECT_TRUE(TemporaryLengthAllowed(0));
  EXPECT_TRUE(TemporaryLengthAllowed(0x3FFFFFFE));
  EXPECT_FALSE(TemporaryLengthAllowed(0x3FFFFFFF));
  // The largest possible size would show up a check whose arithmetic wraps round to a small
  // number.
  EXPECT_FALSE(TemporaryLengthAllowed(static_cast<std::size_t>(-1)));
}

TEST(TemporaryConversions, ShortTextNeedsNoHeapAndAFailedHeapGivesNull) {
  const std::string shortText(kTemporaryInlineElements - 1, 's');
  const std::string longText(kTemporaryInlineElements, 'l');
  const std::wstring shortWide(shortText.begin(), shortText.end());
  // The narrow side keeps two bytes for each inline wide element.
  const std::wstring longWide(2 * kTemporaryInlineElements, L'l');
  // From here to the end of the test nothrow allocation fails, so a result that is not null must
  // lie in the object's own storage.
  testing::FailNothrowNew failing;
  EXPECT_NE(NarrowToWideTemp(shortText.c_str()).get(), nullptr);
  EXPECT_NE(WideToNarrowTemp(shortWide.c_str()).get(), nullptr);
  EXPECT_EQ(NarrowToWideTemp(longText.c_str()).get(), nullptr);
  // Each character needs at least one byte and the terminator one more, so this text cannot fit
  // the inline bytes.
  EXPECT_EQ(WideToNarrowTemp(longWide.c_str()).get(), nullptr);
}

TEST(TemporaryConversions, UseTheThreadsCodePage) {
  {
    ThreadLocale japanese(kJapanese);
    NarrowToWideTemp wide("\x82\xA0\x82\xA2");
    ASSERT_NE(wide.get(), nullptr);
    EXPECT_EQ(std::wstring(wide.get()), L"\u3042\u3044");
    WideToNarrowTemp narrow(L"\u3042\u3044");
    ASSERT_NE(narrow.get(), nullptr);
    EXPECT_EQ(std::string(narrow.get()), "\x82\xA0\x82\xA2");
  }
  {
    ThreadLocale english(kEnglish);
    NarrowToWideTemp wide("\xE9");
    ASSERT_NE(wide.get(), nullptr);
    EXPECT_EQ(std::wstring(wide.get()), L"\u00E9");
  }
}

TEST(TemporaryConversions, MissingCharactersBecomeTheDefaultCharacter) {
  ThreadLocale english(kEnglish);
  // The middle character has no place in code page 1252 and turns into one "?", while its
  // neighbours are kept.
  WideToNarrowTemp narrow(L"a\u4E00b");
  ASSERT_NE(narrow.get(), nullptr);
  EXPECT_EQ(std::string(narrow.get()), "a?b");
}

// Runs both conversions of a text far larger than the thread's whole stack,
// so storage sized by the input in the frame would overflow it.
struct LongTextRun {
  // The input, set before the thread starts. The thread fills in the rest, and the flags start as
  // false so that a step that never ran counts as failed.
  std::string narrow;
  std::size_t stackBytes = 0;
  bool wideOk = false;
  bool narrowOk = false;
};

// The size of the reservation that the calling thread's stack lives in: the
// regions that share its allocation base.
std::size_t StackReservationBytes() {
  MEMORY_BASIC_INFORMATION region = {};
  // The local variable lies on the stack, so asking about its own address finds the stack's
  // reservation.
  VirtualQuery(&region, &region, sizeof region);
  void* const base = region.AllocationBase;
  std::size_t bytes = 0;
  const char* address = static_cast<const char*>(base);
  // Committed, guard and merely reserved pages are separate regions with the same allocation base.
  // Adding them up from the base gives the whole reservation, and the first region with another
  // base ends the walk.
  while (VirtualQuery(address, &region, sizeof region) && region.AllocationBase == base) {
    bytes += region.RegionSize;
    address += region.RegionSize;
  }
  return bytes;
}

DWORD WINAPI ConvertLongText(void* parameter) {
  auto* run = static_cast<LongTextRun*>(parameter);
  run->stackBytes = StackReservationBytes();
  NarrowToWideTemp wide(run->narrow.c_str());
  // The null check comes first because a std::wstring cannot be built from a null pointer.
  run->wideOk = wide.get() &&
                std::wstring(wide.get()) == std::wstring(run->narrow.begin(), run->narrow.end());
  if (wide.get()) {
    WideToNarrowTemp narrow(wide.get());
    run->narrowOk = narrow.get() && run->narrow == narrow.get();
  }
  return 0;
}

TEST(TemporaryConversions, LongTextNeedsNoStackOfItsSize) {
  LongTextRun run;
  run.narrow.assign(1 << 20, 'x');
  // A second letter at every seventh place makes shifted or repeated pieces visible, which a
  // uniform text would hide.
  for (std::size_t i = 0; i < run.narrow.size(); i += 7) run.narrow[i] = 'y';
  // With the flag the 64 KB are the size reserved; without it they would be only the part
  // committed at the start, and the reservation could be far larger.
  ScopedKernelHandle thread(CreateThread(nullptr, 64 * 1024, &ConvertLongText, &run,
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  ASSERT_TRUE(thread.valid());
  // The thread works on a local of this function, so it must have ended before the results are
  // read or the function returns.
  ASSERT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
  // Starts as a failure, so a call that could not fetch the code does not pass for success.
  DWORD exitCode = 1;
  GetExitCodeThread(thread.get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
  // Proves that the test means something: the wide text takes 2 * 1048576 bytes, and the stack
  // must be smaller than that.
  EXPECT_LT(run.stackBytes, 2 * run.narrow.size()) << "the stack would hold the wide text";
  EXPECT_TRUE(run.wideOk);
  EXPECT_TRUE(run.narrowOk);
}

}  // namespace
}  // namespace zb
