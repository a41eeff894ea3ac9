/*
 * Builds companies in memory, saves them to a temporary file, loads that file again and compares
 * accounts and records. Whole saves, batches of additions and refused input are covered.
 * SaveAdditions extends the file that an earlier Save wrote, so those tests call Save first and
 * pass the counts the file already holds. The failure tests keep a reading handle open or damage
 * the bytes, then check that the earlier content survives.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/scoped_resource.h"
#include "simulator.h"
#include "support/file_bytes.h"

namespace zsim {
namespace {

// A file name of its own in the temporary folder, removed again at the end.
class TempFile {
 public:
  // The process id keeps two runs of the test program apart, while |name| keeps the tests of one
  // run apart. GetTempPathW ends the folder with a backslash, so the parts join directly. A file
  // left by a killed run with the same id is deleted first, since some tests need the path to be
  // free.
  explicit TempFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    path_ = std::wstring(folder) + name + std::to_wstring(GetCurrentProcessId()) + L".zvw";
    DeleteFileW(path_.c_str());
  }
  // Runs also when an ASSERT leaves the test early. A file that was never created makes the call
  // fail, which does no harm.
  ~TempFile() { DeleteFileW(path_.c_str()); }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

TEST(CompanyTest, NewCompanyHasAFewDefaultAccountsAndNoRecords) {
  const Company company = Company::MakeNew();
  EXPECT_EQ(company.account_count(), Company::kDefaultAccountCount);
  // Bounds the constant itself, as the check above would hold for any value of it.
  EXPECT_LE(company.account_count(), 3u);
  EXPECT_TRUE(company.records().empty());
}

TEST(CompanyTest, SaveAndLoadRoundTripEveryText) {
  TempFile file(L"zsim-company-roundtrip");
  Company company;
  company.AddAccount(L"Caf\u00e9 \u65e5\u672c");
  company.AddAccount(L"");
  // Tab, line end and backslash have a meaning in the file, so they must be escaped. The backslash
  // followed by n has to come back as two characters, not as a line feed.
  company.AddAccount(L"tab\there\\n not a newline\r\nreal one");
  // The first character lies beyond U+FFFF and takes two wchar_t units on Windows, which must stay
  // a pair.
  company.AddRecord({L"Customer", L"<CustomerAdd><Name>\U0001F600 \u0416</Name></CustomerAdd>"});
  // Lone surrogates have no valid UTF-8 form, so a strict conversion would reject or replace them.
  // The space after each hexadecimal escape ends its number.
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
  // Tried are an empty file, a wrong first line, an unknown line letter, a last line without its
  // end, an unknown escape, a record lacking its second field, and C3, which in UTF-8 needs a
  // continuation byte but meets a space.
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
  // A path is taken over only when the save succeeds, so the company still counts as having no
  // file.
  EXPECT_TRUE(company.path().empty());
}

// Names in the company's folder that begin with the company file's name and
// a dot: the temporaries that a save may leave.
std::vector<std::wstring> NamesBeside(const std::wstring& path) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  // This call already yields the first match, hence the do loop below. No match gives an invalid
  // handle and so an empty list.
  const HANDLE search = FindFirstFileW((path + L".*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  // Found names carry no folder, so the folder is cut off for the comparison: C:\\T\\a.zvw gives
  // a.zvw. Without a separator npos + 1 is 0 and the whole path stays.
  const std::wstring own = path.substr(path.find_last_of(L"\\/") + 1);
  do {
    // The pattern matches the company file itself too.
    if (found.cFileName != own) names.emplace_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

TEST(CompanyTest, SaveReplacesTheWholeFileAndLeavesNoTemporaryFileBehind) {
  TempFile file(L"zsim-company-replace");
  Company first = Company::MakeNew();
  first.AddRecord({L"Customer", L"<CustomerAdd><Name>first</Name></CustomerAdd>"});
  ASSERT_TRUE(first.Save(file.path()));
  // Smaller than the first company, so anything left of the first save would show up in the loaded
  // accounts or records.
  Company second;
  second.AddAccount(L"only");
  ASSERT_TRUE(second.Save(file.path()));
  const std::optional<Company> loaded = Company::Load(file.path());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->accounts(), second.accounts());
  EXPECT_TRUE(loaded->records().empty());
  EXPECT_TRUE(NamesBeside(file.path()).empty());
}

TEST(CompanyTest, SaveNeverWritesThroughANameThatExistsBesideTheCompany) {
  // Whatever stands where a fixed temporary name would be (here a folder;
  // a planted link is tried by the zvimport tests) is passed over.
  TempFile file(L"zsim-company-planted");
  const std::wstring planted = file.path() + L".saving";
  ASSERT_TRUE(CreateDirectoryW(planted.c_str(), nullptr));
  Company company = Company::MakeNew();
  company.AddRecord({L"Customer", L"<CustomerAdd/>"});
  // The first save creates the company file and the second replaces it; both have to get past the
  // folder.
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    EXPECT_TRUE(company.Save(file.path()));
    const std::optional<Company> loaded = Company::Load(file.path());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->records(), company.records());
    // The planted folder alone: no temporary left.
    EXPECT_EQ(NamesBeside(file.path()).size(), 1u);
    EXPECT_NE(GetFileAttributesW(planted.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  }
  // TempFile deletes only the company file, so the folder must be removed here.
  RemoveDirectoryW(planted.c_str());
}

TEST(CompanyTest, SaveThatCannotWriteKeepsTheOldFile) {
  TempFile file(L"zsim-company-keep");
  Company old = Company::MakeNew();
  ASSERT_TRUE(old.Save(file.path()));
  Company changed = Company::MakeNew();
  changed.AddRecord({L"Customer", L"<CustomerAdd/>"});
  {
    // Open elsewhere without leave to delete it, the company cannot be
    // replaced.
    const zb::ScopedFileHandle reader(CreateFileW(
        file.path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader);
    // Cleared so that a value found after the failed save was set during it: the caller can learn
    // the reason from GetLastError.
    SetLastError(0);
    EXPECT_FALSE(changed.Save(file.path()));
    EXPECT_NE(GetLastError(), 0u);
  }
  const std::optional<Company> loaded = Company::Load(file.path());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->records().empty());
  EXPECT_TRUE(NamesBeside(file.path()).empty());
}

TEST(CompanyTest, AdditionsSavedInBatchesLoadAsTheWholeCompany) {
  TempFile file(L"zsim-company-additions");
  Company company = Company::MakeNew();
  ASSERT_TRUE(company.Save(file.path()));
  for (int batch = 1; batch <= 3; ++batch) {
    // Taken before the additions, these counts say how much the file already holds. SaveAdditions
    // writes what lies beyond them: one account and |batch| records each time, six records after
    // three rounds.
    const size_t accounts = company.account_count();
    const size_t records = company.records().size();
    company.AddAccount(L"Account " + std::to_wstring(batch));
    for (int i = 0; i < batch; ++i) {
      // The line feed inside the text would end the record's line early if it were not escaped.
      company.AddRecord({L"Customer", L"<CustomerAdd>\n" + std::to_wstring(i) + L"</CustomerAdd>"});
    }
    ASSERT_TRUE(company.SaveAdditions(accounts, records));
    const std::optional<Company> loaded = Company::Load(file.path());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->accounts(), company.accounts());
    EXPECT_EQ(loaded->records(), company.records());
  }
  // Nothing added: nothing written.
  const std::string before = zb_test::ReadBytes(file.path());
  EXPECT_TRUE(company.SaveAdditions(company.account_count(), company.records().size()));
  EXPECT_EQ(zb_test::ReadBytes(file.path()), before);
}

TEST(CompanyTest, ABatchOfAdditionsCutShortIsNotPartOfTheCompany) {
  TempFile file(L"zsim-company-cut");
  Company company = Company::MakeNew();
  company.AddRecord({L"Customer", L"<CustomerAdd/>"});
  ASSERT_TRUE(company.Save(file.path()));
  const std::string saved = zb_test::ReadBytes(file.path());
  // What a product that died while adding a batch leaves at the end.
  const std::string tails[] = {
      "R\tCustomer\t<Cust",
      "R\tCustomer\t<CustomerAdd/>\n",
      "A\tnew\nR\tAccount\t<AccountAdd/>\nC",
  };
  // The second tail is a complete, valid record line and is still ignored, so lines count only
  // once their batch has been closed. The third stops after a C without a line end, which does not
  // close it either.
  for (const std::string& tail : tails) {
    SCOPED_TRACE(tail);
    ASSERT_TRUE(zb_test::WriteBytes(file.path(), saved + tail));
    const std::optional<Company> loaded = Company::Load(file.path());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->accounts(), company.accounts());
    EXPECT_EQ(loaded->records(), company.records());
  }
}

TEST(CompanyTest, AdditionsThatCannotBeWrittenLeaveTheFileAsItWas) {
  TempFile file(L"zsim-company-no-additions");
  Company company = Company::MakeNew();
  ASSERT_TRUE(company.Save(file.path()));
  const std::string saved = zb_test::ReadBytes(file.path());
  company.AddRecord({L"Customer", L"<CustomerAdd/>"});
  {
    const zb::ScopedFileHandle reader(CreateFileW(
        file.path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader);
    // Zero records are in the file and one is in memory, so there is something to write. The
    // reader shares only reading, which makes opening the file for writing fail.
    EXPECT_FALSE(company.SaveAdditions(company.account_count(), 0));
  }
  // Bytes are compared because Load ignores an unfinished tail and would not reveal one.
  EXPECT_EQ(zb_test::ReadBytes(file.path()), saved);
  // Without a file, or counts it never held, there is nothing to add to.
  Company unsaved = Company::MakeNew();
  unsaved.AddRecord({L"Customer", L"<CustomerAdd/>"});
  EXPECT_FALSE(unsaved.SaveAdditions(unsaved.account_count(), 0));
  // The file can be written again by now, so it is the count that is refused: the company has at
  // most three accounts, not 99.
  EXPECT_FALSE(company.SaveAdditions(99, 0));
}

TEST(CompanyTest, TruncateToUndoesTheLatestAdditions) {
  Company company = Company::MakeNew();
  company.AddRecord({L"Customer", L"<a/>"});
  const size_t accounts = company.account_count();
  const size_t records = company.records().size();
  company.AddAccount(L"new");
  company.AddRecord({L"Account", L"<b/>"});
  company.AddRecord({L"Vendor", L"<c/>"});
  // Keeps the oldest entries up to each count: of three records only the first remains.
  company.TruncateTo(accounts, records);
  EXPECT_EQ(company.account_count(), accounts);
  ASSERT_EQ(company.records().size(), records);
  EXPECT_EQ(company.records()[0].xml, L"<a/>");
  company.TruncateTo(99, 99);  // more than it holds: nothing changes
  EXPECT_EQ(company.records().size(), records);
}

}  // namespace
}  // namespace zsim
