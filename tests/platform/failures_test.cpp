/*
 * Checks that ComError owns the error information given to it, and that ThrowIfFailed takes the
 * thread's error information just when the service object declares support for the interface
 * called. The lifetime tests follow the count of a CountingErrorInfo through adoption, copy, move
 * and throw until it reaches 0. The ThrowIfFailed rows place such an object on the thread with
 * SetErrorInfo, call with a FakeService, and then use the counts to tell who still holds what.
 * Static assertions keep the failure types apart from std::exception.
 */
#include "platform/failures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <exception>
#include <string>
#include <type_traits>

#include "support/counting_error_info.h"
#include "support/row_names.h"

namespace zb {
namespace {

using testing::CountingErrorInfo;

// The export boundary tells these apart from standard exceptions; deriving
// any of them from std::exception would move it to another result code.
static_assert(!std::is_base_of_v<std::exception, NarrowFailure>);
static_assert(!std::is_base_of_v<std::exception, WideFailure>);
static_assert(!std::is_base_of_v<std::exception, ComError>);
static_assert(!std::is_base_of_v<std::exception, MemoryException>);
static_assert(!std::is_base_of_v<std::exception, AtlException>);

// {8D4C2C1E-5B7A-4E61-9F3B-2A6C1D0E7F11}
const IID kServiceIid = {
    0x8d4c2c1e, 0x5b7a, 0x4e61, {0x9f, 0x3b, 0x2a, 0x6c, 0x1d, 0x0e, 0x7f, 0x11}};
// {8D4C2C1E-5B7A-4E61-9F3B-2A6C1D0E7F12}
const IID kOtherIid = {
    0x8d4c2c1e, 0x5b7a, 0x4e61, {0x9f, 0x3b, 0x2a, 0x6c, 0x1d, 0x0e, 0x7f, 0x12}};

// The constructor adds no reference: it takes over the one the test starts with, so the count
// stays 1 and drops to 0 with the error. The object is on the stack, which is why its count can
// still be read then.
TEST(ComErrorTest, AdoptsTheErrorInfoAndReleasesItOnce) {
  CountingErrorInfo info;
  {
    ComError error(E_FAIL, &info, kServiceIid);
    EXPECT_EQ(info.references(), 1u);
    EXPECT_EQ(error.ErrorInfo(), &info);
    EXPECT_EQ(error.hr(), E_FAIL);
    EXPECT_TRUE(IsEqualIID(error.Interface(), kServiceIid));
  }
  EXPECT_EQ(info.references(), 0u);
}

TEST(ComErrorTest, CopiesHoldReferencesOfTheirOwnAndMovesDoNot) {
  CountingErrorInfo info;
  {
    ComError original(E_FAIL, &info, kServiceIid);
    ComError copy(original);
    EXPECT_EQ(info.references(), 2u);
    // Starts with other values in all three parts, so the checks below show that assignment
    // replaces the code and the interface as well as the information.
    ComError assigned(E_UNEXPECTED, nullptr, GUID_NULL);
    assigned = copy;
    EXPECT_EQ(info.references(), 3u);
    EXPECT_EQ(assigned.hr(), E_FAIL);
    EXPECT_TRUE(IsEqualIID(assigned.Interface(), kServiceIid));

    // The count stays 3, for |copy|, |assigned| and |moved|. |original| has nothing left to
    // release, so four destructors make three releases and end at 0.
    ComError moved(std::move(original));
    EXPECT_EQ(info.references(), 3u);
    EXPECT_EQ(moved.ErrorInfo(), &info);
  }
  EXPECT_EQ(info.references(), 0u);
}

TEST(ComErrorTest, SurvivesBeingThrownAndCaughtByValue) {
  CountingErrorInfo info;
  try {
    throw ComError(E_OUTOFMEMORY, &info, kServiceIid);
  } catch (ComError error) {
    EXPECT_EQ(error.hr(), E_OUTOFMEMORY);
    EXPECT_EQ(error.ErrorInfo(), &info);
  }
  EXPECT_EQ(info.references(), 0u);
}

// A service object that may or may not declare error information.
class FakeService final : public ISupportErrorInfo {
 public:
  FakeService(bool hasSupportInterface, HRESULT supportAnswer)
      : hasSupportInterface_(hasSupportInterface), supportAnswer_(supportAnswer) {}

  // Answers for ISupportErrorInfo only when the row says so. A successful answer carries a
  // reference that the caller must release.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) ||
        (hasSupportInterface_ && IsEqualIID(iid, IID_ISupportErrorInfo))) {
      *out = static_cast<ISupportErrorInfo*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // Does not delete at 0, because the fake lives on the test's stack.
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
  // The configured answer holds for kServiceIid alone. A call made for kOtherIid gets S_FALSE even
  // in a row that configures S_OK.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return IsEqualIID(iid, kServiceIid) ? supportAnswer_ : S_FALSE;
  }

  ULONG references() const { return references_; }

 private:
  bool hasSupportInterface_;
  HRESULT supportAnswer_;
  ULONG references_ = 1;
};

struct ServiceErrorCase {
  const char* name;
  HRESULT hr;
  bool objectGiven;
  bool hasSupportInterface;
  HRESULT supportAnswer;
  const IID* callIid;
  bool infoOnThread;
  bool expectThrown;
  bool expectInfoTaken;
};

// The first row has all that is needed for the information to be taken: a failing code, an object
// that answers S_OK for the interface called, and information on the thread. Each later row lacks
// one of these.
const ServiceErrorCase kServiceErrorCases[] = {
    {"declares the interface", E_FAIL, true, true, S_OK, &kServiceIid, true, true, true},
    {"declares it but nothing is on the thread", E_FAIL, true, true, S_OK, &kServiceIid, false,
     true, false},
    {"answers S_FALSE", E_FAIL, true, true, S_FALSE, &kServiceIid, true, true, false},
    {"declares another interface only", E_FAIL, true, true, S_OK, &kOtherIid, true, true, false},
    {"has no ISupportErrorInfo", E_FAIL, true, false, S_OK, &kServiceIid, true, true, false},
    {"no object", E_FAIL, false, false, S_OK, &kServiceIid, true, true, false},
    // Successes, S_FALSE among them, leave the thread's information alone.
    {"succeeded", S_OK, true, true, S_OK, &kServiceIid, true, false, false},
    {"succeeded with S_FALSE", S_FALSE, true, true, S_OK, &kServiceIid, true, false, false},
};

class ThrowIfFailedTest : public ::testing::TestWithParam<ServiceErrorCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override {
    // Empties the thread's slot while COM is still initialized, so that no row passes information
    // on to the next.
    SetErrorInfo(0, nullptr);
    CoUninitialize();
  }
};

TEST_P(ThrowIfFailedTest, TakesTheThreadsErrorInfoOnlyWhenDeclared) {
  const ServiceErrorCase& row = GetParam();
  CountingErrorInfo info;
  if (row.infoOnThread) {
    // The thread takes a reference, which makes the count 2. If ThrowIfFailed takes the
    // information, that reference passes to the ComError and ends with the handler, leaving 1;
    // otherwise the thread keeps it.
    ASSERT_EQ(SetErrorInfo(0, &info), S_OK);
  }
  FakeService service(row.hasSupportInterface, row.supportAnswer);
  bool thrown = false;
  try {
    ThrowIfFailed(row.hr, row.objectGiven ? &service : nullptr, *row.callIid);
  } catch (const ComError& error) {
    // The checks in this handler are skipped when nothing is thrown, so the flag is what tells a
    // missing exception from a correct one.
    thrown = true;
    EXPECT_EQ(error.hr(), row.hr);
    EXPECT_TRUE(IsEqualIID(error.Interface(), *row.callIid));
    EXPECT_EQ(error.ErrorInfo(), row.expectInfoTaken ? &info : nullptr);
  }
  EXPECT_EQ(thrown, row.expectThrown);
  // Only the thread may still hold the info, and only when it was not taken.
  EXPECT_EQ(info.references(), row.infoOnThread && !row.expectInfoTaken ? 2u : 1u);
  // Must happen before |info| goes out of scope, or the thread would keep a pointer to a dead
  // stack object.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(info.references(), 1u);
  // Shows that a reference gained by asking the service for ISupportErrorInfo was given back.
  EXPECT_EQ(service.references(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThrowIfFailedTest, ::testing::ValuesIn(kServiceErrorCases),
                         zb_test::RowName());

}  // namespace
}  // namespace zb
