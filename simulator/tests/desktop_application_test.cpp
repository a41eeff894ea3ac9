/*
 * Drives the DesktopApplication COM object of a simulator in the same process, chiefly
 * MakeCompanyFile, which writes a new company file and opens it in place of the current company.
 * The fixture creates the object through CoCreateInstance and picks a path that does not exist
 * yet. Each test then sets up the company or an injected fault, makes the call, and checks the
 * result against the simulator's state.
 */
#include <gtest/gtest.h>

#include <string>

#include "sim_test_support.h"

namespace zsim::testing {
namespace {

class DesktopApplicationTest : public SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the simulator is
    // checked again before use.
    ASSERT_TRUE(simulator_);
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    path_ = std::wstring(folder) + L"zsim-new-company-" + std::to_wstring(GetCurrentProcessId()) +
            L"-\u00e9\u65e5.zvw";
    DeleteFileW(path_.c_str());
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_DesktopApplication, nullptr, CLSCTX_ALL,
                                              IID_DesktopApplication, application_.put_void()));
  }
  void TearDown() override {
    // Released before the base class takes down what the object depends on.
    application_.reset();
    DeleteFileW(path_.c_str());
    SimulatorTest::TearDown();
  }
  HRESULT MakeCompanyFile(IUnknown** created) {
    zb::OwnedBstr path = zb::MakeBstrNothrow(path_);
    return application_->MakeCompanyFile(path.get(), created);
  }

  std::wstring path_;
  zb::ComPtr<DesktopApplication> application_;
};

TEST_F(DesktopApplicationTest, MakeCompanyFileCreatesAndOpensANewCompany) {
  simulator_->company().AddRecord({L"Customer", L"<CustomerAdd/>"});
  // Five extra accounts exceed the default count, so a company that was merely kept would be
  // noticed.
  for (int i = 0; i < 5; ++i) simulator_->company().AddAccount(L"old");
  zb::ComPtr<IUnknown> created;
  ASSERT_HRESULT_SUCCEEDED(MakeCompanyFile(created.put()));
  EXPECT_TRUE(created);
  EXPECT_EQ(simulator_->company().path(), path_);
  EXPECT_EQ(simulator_->company().account_count(), Company::kDefaultAccountCount);
  EXPECT_TRUE(simulator_->company().records().empty());

  const std::optional<Company> onDisk = Company::Load(path_);
  ASSERT_TRUE(onDisk);
  EXPECT_EQ(onDisk->accounts(), simulator_->company().accounts());

  const std::vector<JournalEntry> calls = simulator_->JournalOf(L"MakeCompanyFile");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments, (std::vector<std::optional<std::wstring>>{path_}));

  EXPECT_EQ(simulator_->live_objects(), 2);  // the application and the created object
  created.reset();
  application_.reset();
  EXPECT_EQ(simulator_->live_objects(), 0);
  EXPECT_EQ(simulator_->outstanding_references(), 0);
}

TEST_F(DesktopApplicationTest, FailuresLeaveTheOutObjectAndTheCompanyAlone) {
  // A marker that is never dereferenced. It is held as a raw pointer because a ComPtr would call
  // Release on it.
  IUnknown* const untouched = reinterpret_cast<IUnknown*>(0x1234);
  struct Row {
    const char* name;
    HRESULT fault;
    const wchar_t* path;
    HRESULT expected;
  };
  const HRESULT injected = static_cast<HRESULT>(0x80041234L);
  // A null path stands for |path_|. An expected value of 0 accepts any failure code, for the case
  // where the system supplies it.
  const Row rows[] = {
      {"injected", injected, nullptr, injected},
      {"unwritable path", S_OK, L"Z:\\no\\such\\folder\\x.zvw", 0},
      {"empty path", S_OK, L"", E_INVALIDARG},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // S_OK in the later rows also clears the fault injected by the first.
    simulator_->faults().makeCompanyFileFailure = row.fault;
    simulator_->company().AddAccount(L"kept");
    const size_t accounts = simulator_->company().account_count();
    IUnknown* created = untouched;
    zb::OwnedBstr path = zb::MakeBstrNothrow(row.path ? std::wstring(row.path) : path_);
    const HRESULT result = application_->MakeCompanyFile(path.get(), &created);
    if (row.expected) {
      EXPECT_EQ(result, row.expected);
    } else {
      EXPECT_TRUE(FAILED(result));
    }
    EXPECT_EQ(created, untouched);
    EXPECT_EQ(simulator_->company().account_count(), accounts);
    EXPECT_EQ(GetFileAttributesW(path_.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  EXPECT_EQ(simulator_->live_objects(), 1);  // the application alone
}

TEST_F(DesktopApplicationTest, CreationCanBeMadeToFail) {
  // Set after the fixture has made its own application, so only the second creation fails.
  simulator_->faults().createApplicationFailure = E_OUTOFMEMORY;
  zb::ComPtr<DesktopApplication> second;
  EXPECT_EQ(CoCreateInstance(CLSID_DesktopApplication, nullptr, CLSCTX_ALL, IID_DesktopApplication,
                             second.put_void()),
            E_OUTOFMEMORY);
  EXPECT_FALSE(second);
}

}  // namespace
}  // namespace zsim::testing
