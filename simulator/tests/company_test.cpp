#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "simulator.h"
#include "support/file_bytes.h"

namespace zsim {
namespace {

// A file name of its own in the temporary folder, removed again at the end.
class TempFile {
 public:
  explicit TempFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    path_ = std::wstring(folder) + name + std::to_wstring(GetCurrentProcessId()) + L".zvw";
    DeleteFileW(path_.c_str());
  }
  ~TempFile() { DeleteFileW(path_.c_str()); }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

TEST(CompanyTest, NewCompanyHasAFewDefaultAccountsAndNoRecords) {
  const Company company = Company::MakeNew();
  EXPECT_EQ(company.account_count(), Company::kDefaultAccountCount);
  EXPECT_LE(company.account_count(), 3u);
  EXPECT_TRUE(company.records().empty());
}

TEST(CompanyTest, SaveAndLoadRoundTripEveryText) {
  TempFile file(L"zsim-company-roundtrip");
  Company company;
  company.AddAccount(L"Caf\u00e9 \u65e5\u672c");
  company.AddAccount(L"");
  company.AddAccount(L"tab\there\\n not a newline\r\nreal one");
  company.AddRecord({L"Customer", L"<CustomerAdd><Name>\U0001F600 \u0416</Name></CustomerAdd>"});
  company.AddRecord({L"Odd", std::wstring(L"lone \xD800 and \xDC00 surrogates")});
  company.AddRecord({L"Empty", L""});
  ASSERT_TRUE(company.Save(file.path()));
  EXPECT_EQ(company.path(), file.path());

  const std::optional<Company> loaded = Company::Load(file.path());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->accounts(), company.accounts());
  EXPECT_EQ(loaded->records(), company.records());
  EXPECT_EQ(loaded->path(), file.path());
}

TEST(CompanyTest, LoadRefusesWhatSaveDidNotWrite) {
  TempFile file(L"zsim-company-bad");
  EXPECT_FALSE(Company::Load(file.path()));  // missing
  const std::string contents[] = {
      "",
      "not a company\n",
      "Zentavo simulator company 1\nX\tfoo\n",
      "Zentavo simulator company 1\nA\tno final line end",
      "Zentavo simulator company 1\nA\tbad escape \\q\n",
      "Zentavo simulator company 1\nR\tkind without xml\n",
      "Zentavo simulator company 1\nA\tbad \xC3 byte\n",
  };
  for (const std::string& bytes : contents) {
    SCOPED_TRACE(bytes);
    ASSERT_TRUE(zb_test::WriteBytes(file.path(), bytes));
    EXPECT_FALSE(Company::Load(file.path()));
  }
}

TEST(CompanyTest, SaveReportsAPathThatCannotBeWritten) {
  Company company = Company::MakeNew();
  EXPECT_FALSE(company.Save(L"Z:\\no\\such\\folder\\company.zvw"));
  EXPECT_TRUE(company.path().empty());
}

TEST(CompanyTest, SaveReplacesTheWholeFileAndLeavesNoTemporaryFileBehind) {
  TempFile file(L"zsim-company-replace");
  Company first = Company::MakeNew();
  first.AddRecord({L"Customer", L"<CustomerAdd><Name>first</Name></CustomerAdd>"});
  ASSERT_TRUE(first.Save(file.path()));
  Company second;
  second.AddAccount(L"only");
  ASSERT_TRUE(second.Save(file.path()));
  const std::optional<Company> loaded = Company::Load(file.path());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->accounts(), second.accounts());
  EXPECT_TRUE(loaded->records().empty());
  EXPECT_EQ(GetFileAttributesW((file.path() + L".saving").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(CompanyTest, SaveThatCannotWriteKeepsTheOldFile) {
  TempFile file(L"zsim-company-keep");
  Company old = Company::MakeNew();
  ASSERT_TRUE(old.Save(file.path()));
  // Where the new text would go first, a folder stands.
  const std::wstring blocker = file.path() + L".saving";
  ASSERT_TRUE(CreateDirectoryW(blocker.c_str(), nullptr));
  Company changed = Company::MakeNew();
  changed.AddRecord({L"Customer", L"<CustomerAdd/>"});
  SetLastError(0);
  EXPECT_FALSE(changed.Save(file.path()));
  EXPECT_NE(GetLastError(), 0u);
  RemoveDirectoryW(blocker.c_str());
  const std::optional<Company> loaded = Company::Load(file.path());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->records().empty());
}

TEST(CompanyTest, TruncateToUndoesTheLatestAdditions) {
  Company company = Company::MakeNew();
  company.AddRecord({L"Customer", L"<a/>"});
  const size_t accounts = company.account_count();
  const size_t records = company.records().size();
  company.AddAccount(L"new");
  company.AddRecord({L"Account", L"<b/>"});
  company.AddRecord({L"Vendor", L"<c/>"});
  company.TruncateTo(accounts, records);
  EXPECT_EQ(company.account_count(), accounts);
  ASSERT_EQ(company.records().size(), records);
  EXPECT_EQ(company.records()[0].xml, L"<a/>");
  company.TruncateTo(99, 99);  // more than it holds: nothing changes
  EXPECT_EQ(company.records().size(), records);
}

}  // namespace
}  // namespace zsim
