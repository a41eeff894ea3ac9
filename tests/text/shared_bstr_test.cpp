/*
 * Checks the reference counting of a shared BSTR holder: when the count rises, which release frees
 * the string and who owns it when the shared record cannot be made. The fixture routes the
 * holder's frees through a counting function, so a test can tell how many strings went and which
 * went last. Construction from a raw BSTR and TakeOver are held against each other at the end,
 * since they treat the string differently on failure.
 */
#include "text/shared_bstr.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "platform/failures.h"
#include "support/nothrow_new_failure.h"

namespace zb {
namespace {

// Counts the strings that SharedBstr frees and frees them for real.
class SharedBstrTest : public ::testing::Test {
 protected:
  // The counters are static because the free function is a plain function without an object, so
  // they carry over from test to test unless reset here.
  void SetUp() override {
    frees_ = 0;
    lastFreed_ = nullptr;
    previous_ = SetSharedBstrFreeForTesting(&CountingFree);
  }
  // Without this, strings freed by later tests would still go through the counting function.
  void TearDown() override { SetSharedBstrFreeForTesting(previous_); }

  static void WINAPI CountingFree(BSTR s) {
    ++frees_;
    // The address outlives the string, so lastFreed_ serves for comparing and must not be read
    // through.
    lastFreed_ = s;
    SysFreeString(s);
  }

  static inline int frees_ = 0;
  static inline BSTR lastFreed_ = nullptr;

 private:
  BstrFreeFunction previous_ = nullptr;
};

TEST_F(SharedBstrTest, EmptyHolderReadsNullAndZero) {
  SharedBstr empty;
  EXPECT_EQ(empty.get(), nullptr);
  EXPECT_EQ(empty.length(), 0u);
  EXPECT_EQ(empty.use_count(), 0);
  // Copying an empty holder makes no record: the count stays 0 instead of becoming 1.
  SharedBstr copy(empty);
  EXPECT_EQ(copy.use_count(), 0);
}

TEST_F(SharedBstrTest, KeepsTheVeryStringItIsGiven) {
  BSTR text = SysAllocString(L"ticket-42");
  SharedBstr holder(text);
  EXPECT_EQ(holder.get(), text);
  EXPECT_EQ(holder.length(), 9u);
  EXPECT_EQ(holder.use_count(), 1);
}

TEST_F(SharedBstrTest, CopiedTwiceReleasedThreeTimesFreesOnceAtTheLast) {
  BSTR text = SysAllocString(L"request");
  // Held by pointer so that each holder can be destroyed at a chosen moment; the count goes 3, 2,
  // 1 and the string is freed with the last.
  auto* first = new SharedBstr(text);
  auto* second = new SharedBstr(*first);
  auto* third = new SharedBstr(*second);
  EXPECT_EQ(first->use_count(), 3);
  EXPECT_EQ(third->get(), text);

  delete first;
  EXPECT_EQ(frees_, 0);
  EXPECT_EQ(second->use_count(), 2);
  delete second;
  EXPECT_EQ(frees_, 0);
  EXPECT_EQ(third->use_count(), 1);
  delete third;
  EXPECT_EQ(frees_, 1);
  EXPECT_EQ(lastFreed_, text);
}

TEST_F(SharedBstrTest, SelfAssignmentKeepsTheString) {
  BSTR text = SysAllocString(L"keep me");
  SharedBstr holder(text);
  // The alias makes both assignments below assign the holder to itself. With a count of 1,
  // dropping the old reference before taking the new one would free the string still in use.
  SharedBstr& same = holder;
  holder = same;
  EXPECT_EQ(holder.get(), text);
  EXPECT_EQ(holder.use_count(), 1);
  EXPECT_EQ(frees_, 0);
  holder = std::move(same);
  EXPECT_EQ(holder.get(), text);
  EXPECT_EQ(frees_, 0);
}

TEST_F(SharedBstrTest, AssignmentReleasesTheOldRecordFirst) {
  BSTR oldText = SysAllocString(L"old");
  BSTR newText = SysAllocString(L"new");
  SharedBstr target(oldText);
  SharedBstr source(newText);
  // The target had the only reference to the old string, so that one is freed, while the new
  // string now has two holders.
  target = source;
  EXPECT_EQ(frees_, 1);
  EXPECT_EQ(lastFreed_, oldText);
  EXPECT_EQ(target.get(), newText);
  EXPECT_EQ(source.use_count(), 2);
}

TEST_F(SharedBstrTest, AssigningAHolderOfTheSameRecordChangesNothing) {
  SharedBstr first(SysAllocString(L"shared"));
  SharedBstr second(first);
  // These are two objects on one record, so comparing the addresses of the holders would not
  // detect the case; the count must still end at 2.
  first = second;
  EXPECT_EQ(first.use_count(), 2);
  EXPECT_EQ(frees_, 0);
}

TEST_F(SharedBstrTest, MoveTransfersWithoutCounting) {
  BSTR text = SysAllocString(L"moved");
  SharedBstr first(text);
  SharedBstr second(std::move(first));
  EXPECT_EQ(first.get(), nullptr);
  EXPECT_EQ(second.use_count(), 1);

  SharedBstr third(SysAllocString(L"replaced"));
  // The string that the target held before is freed, and the moved one keeps its count of 1.
  third = std::move(second);
  EXPECT_EQ(frees_, 1);
  EXPECT_EQ(third.get(), text);
  EXPECT_EQ(third.use_count(), 1);
}

TEST_F(SharedBstrTest, CountSurvivesCopiesOnManyThreads) {
  BSTR text = SysAllocString(L"contended");
  SharedBstr holder(text);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&holder] {
      // Each round adds two references and drops both, 160000 additions over the four threads. An
      // update lost between threads would leave the final count off 1 or free the string early.
      for (int i = 0; i < 20000; ++i) {
        SharedBstr copy(holder);
        SharedBstr another;
        another = copy;
      }
    });
  }
  // The count is read only after every thread has ended, when no copy is left.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(holder.use_count(), 1);
  EXPECT_EQ(frees_, 0);
}

TEST_F(SharedBstrTest, RecordFailureFreesTheStringAndReportsOutOfMemory) {
  BSTR text = SysAllocString(L"orphan");
  try {
    testing::FailNothrowNew failing;
    SharedBstr holder(text);
    ADD_FAILURE() << "a record was made";
  } catch (const ComError& error) {
    EXPECT_EQ(error.hr(), E_OUTOFMEMORY);
    EXPECT_EQ(error.ErrorInfo(), nullptr);
  }
  // The constructor takes ownership of the raw string at the call, so it must free it even when it
  // throws; the caller has no holder left to do so.
  EXPECT_EQ(frees_, 1);
  EXPECT_EQ(lastFreed_, text);
}

TEST_F(SharedBstrTest, TakeOverLeavesTheStringWithItsOwnerWhenNoRecordCanBeMade) {
  OwnedBstr owner = MakeBstr(L"ticket");
  const BSTR text = owner.get();
  try {
    testing::FailNothrowNew failing;
    const SharedBstr holder = SharedBstr::TakeOver(owner);
    ADD_FAILURE() << "a record was made";
  } catch (const ComError& error) {
    EXPECT_EQ(error.hr(), E_OUTOFMEMORY);
  }
  // Unlike the constructor, TakeOver leaves the owner untouched until the record exists, so a
  // failure frees nothing and the owner can try again.
  EXPECT_EQ(frees_, 0);
  EXPECT_EQ(owner.get(), text);

  // With memory, the record holds that very string and the owner nothing.
  {
    const SharedBstr holder = SharedBstr::TakeOver(owner);
    EXPECT_EQ(holder.get(), text);
    EXPECT_EQ(owner.get(), nullptr);
  }
  // The holder's scope has closed by now, and its only reference went with it.
  EXPECT_EQ(frees_, 1);
  EXPECT_EQ(lastFreed_, text);
}

}  // namespace
}  // namespace zb
