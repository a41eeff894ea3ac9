// The presence and version check against the simulated product.

#include "session/version_check.h"

#include <gtest/gtest.h>

#include "platform/failures.h"
#include "product/service_creation.h"
#include "support/product_test.h"

namespace {

using zb_test::ProductTest;

class VersionCheckTest : public ProductTest {};

TEST_F(VersionCheckTest, ComparesSignedComponentsInOrderReadingOnlyWhatDecides) {
  const struct {
    const char* name;
    // The sign decides two rows: -1 read as unsigned would be 65535 and newer than 0, and 32767
    // minus -32768 kept in 16 bits would wrap to -1 and look older.
    std::array<short, 3> service;
    zb::RequiredVersion required;
    bool expected;
    // The getters expected, in order. With 13.2.0 against 13.1.5 the first parts are equal and 2
    // beats 1, so the lower third part is not read.
    std::vector<std::wstring> reads;
  } kCases[] = {
      {"newer first", {14, 0, 0}, {13, 0, 0}, true, {L"GetVersionFirst"}},
      {"older first", {12, 99, 99}, {13, 0, 0}, false, {L"GetVersionFirst"}},
      {"equal",
       {13, 0, 0},
       {13, 0, 0},
       true,
       {L"GetVersionFirst", L"GetVersionSecond", L"GetVersionThird"}},
      {"older third",
       {13, 1, 4},
       {13, 1, 5},
       false,
       {L"GetVersionFirst", L"GetVersionSecond", L"GetVersionThird"}},
      {"newer second", {13, 2, 0}, {13, 1, 5}, true, {L"GetVersionFirst", L"GetVersionSecond"}},
      {"older second", {13, 0, 9}, {13, 1, 0}, false, {L"GetVersionFirst", L"GetVersionSecond"}},
      {"negative first is older", {-1, 0, 0}, {0, 0, 0}, false, {L"GetVersionFirst"}},
      {"negative required", {0, 0, 0}, {-5, 0, 0}, true, {L"GetVersionFirst"}},
      {"signed extremes", {32767, 0, 0}, {-32768, 0, 0}, true, {L"GetVersionFirst"}},
      {"negative third",
       {1, 1, -2},
       {1, 1, -1},
       false,
       {L"GetVersionFirst", L"GetVersionSecond", L"GetVersionThird"}},
  };
  Start();
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    sim().faults().version = row.service;
    {
      // The block ends this service's life before the journal is cleared below, so that only the
      // object IsDesktopReady makes for itself is seen there.
      const auto service = zb::CreateRequestService();
      ASSERT_TRUE(service);
      sim().ClearJournal();
      EXPECT_EQ(zb::VersionAtLeast(service.get(), row.required), row.expected);
      EXPECT_EQ(Operations(), row.reads);
    }
    sim().ClearJournal();
    EXPECT_EQ(zb::IsDesktopReady(row.required), row.expected);
    // IsDesktopReady makes the same reads between creating and releasing its own object, whether
    // the answer is true or false.
    std::vector<std::wstring> ready = {L"CreateObject"};
    ready.insert(ready.end(), row.reads.begin(), row.reads.end());
    ready.push_back(L"DestroyObject");
    EXPECT_EQ(Operations(), ready);
  }
}

TEST_F(VersionCheckTest, AFailedReadRaisesOnlyWhenItIsNeeded) {
  zsim::SimulatorOptions options;
  options.faults.failVersionComponent = 2;
  options.faults.versionFailure = E_UNEXPECTED;
  options.faults.version = {13, 0, 0};
  Start(options);
  try {
    // The first parts are equal at 13, so the second is needed and its failure comes out.
    zb::IsDesktopReady({13, 0, 0});
    ADD_FAILURE() << "no error raised";
  } catch (const zb::ComError& error) {
    EXPECT_EQ(error.hr(), E_UNEXPECTED);
    EXPECT_NE(error.ErrorInfo(), nullptr);  // the service declares its error information
  }
  EXPECT_EQ(sim().live_objects(), 0);  // released as the error passed, not only at the end

  sim().ClearJournal();
  // Against 12 or 14 the first part, 13, settles the answer, and the failing second read is not
  // tried.
  EXPECT_TRUE(zb::IsDesktopReady({12, 0, 0}));
  EXPECT_FALSE(zb::IsDesktopReady({14, 0, 0}));
  EXPECT_TRUE(sim().JournalOf(L"GetVersionSecond").empty());
}

TEST_F(VersionCheckTest, IsFalseWithoutAnyObjectWhenTheWindowIsMissing) {
  zsim::SimulatorOptions options;
  options.openWindow = false;
  Start(options);
  EXPECT_FALSE(zb::IsDesktopReady({0, 0, 0}));
  // No object was made, so the answer came before a version could be read.
  EXPECT_EQ(sim().objects_created(), 0);
}

TEST_F(VersionCheckTest, IsFalseWhenNoServiceCanBeMade) {
  {
    zsim::SimulatorOptions options;
    options.registerClassObjects = false;
    Start(options);
    EXPECT_FALSE(zb::IsDesktopReady({0, 0, 0}));
    // A creation that fails gives an empty service rather than an exception, unlike a failed
    // version read.
    EXPECT_FALSE(zb::CreateRequestService());
  }
  // Fresh options, so that the class object setting of the first case does not carry over.
  zsim::SimulatorOptions options;
  options.faults.createServiceFailure = E_OUTOFMEMORY;
  Start(options);
  EXPECT_FALSE(zb::IsDesktopReady({0, 0, 0}));
  EXPECT_EQ(sim().objects_created(), 0);
}

}  // namespace
