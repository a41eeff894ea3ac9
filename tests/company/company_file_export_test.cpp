// CreateNewCompanyFile as a host calls it: the built DLL, bound by the
// export's decorated name.

#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/com_apartment.h"
#include "simulator.h"
#include "support/bridge_dll.h"
#include "support/file_bytes.h"
#include "support/product_test.h"
#include "support/save_dialog_driver.h"
#include "support/scratch_folder.h"

namespace {

using zb_test::SeenQuestion;
using zb_test::UserAnswer;

std::wstring CurrentFolder() {
  wchar_t folder[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH + 1, folder);
  return folder;
}

class CompanyFileExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(apartment_.hr()));
    ASSERT_TRUE(dll_.loaded());
    // A folder of the host's own, which no dialog starts in.
    hostsFolder_ = CurrentFolder();
    ASSERT_TRUE(SetCurrentDirectoryW(hostFolder_.path().c_str()));
    hostsFolder_ = CurrentFolder();
  }
  void TearDown() override { SetCurrentDirectoryW(L"C:\\"); }

  // The export, with the user following |script|; checks that the host's
  // current folder is where it was.
  int CreateFollowing(zb_test::SaveDialogDriver& user) {
    const int result = dll_.createNewCompanyFile();
    user.Finish();
    EXPECT_EQ(CurrentFolder(), hostsFolder_) << "the call moved the host's current folder";
    EXPECT_FALSE(user.hitDeadline());
    return result;
  }

  zb::ComApartment apartment_;
  zb_test::BridgeDll dll_;
  zb_test::ScratchFolder hostFolder_{L"-host"};
  std::wstring hostsFolder_;
};

TEST_F(CompanyFileExportTest, NotRunningWithoutDialog) {
  zb_test::SaveDialogDriver user(std::nullopt);
  EXPECT_EQ(CreateFollowing(user), 1001);
  EXPECT_FALSE(user.sawDialog());
  EXPECT_EQ(dll_.Message(1001), L"Zentavo must be running before attempting to create a new file.");
}

TEST_F(CompanyFileExportTest, ChosenFileIsCreatedByTheProduct) {
  zb_test::ScratchFolder folder;
  const zb_test::ProductScope product;
  zb_test::SaveDialogDriver user(folder.path() + L"books");
  EXPECT_EQ(CreateFollowing(user), 1000);
  EXPECT_TRUE(user.sawDialog());
  EXPECT_FALSE(user.sawPrompt());
  const std::wstring expected = folder.path() + L"books.zvw";
  const auto made = product.sim().JournalOf(L"MakeCompanyFile");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].arguments.at(0), expected);
  EXPECT_TRUE(zb_test::FileExists(expected));
  EXPECT_EQ(product.sim().outstanding_references(), 0);
}

TEST_F(CompanyFileExportTest, CancelledDialog) {
  const zb_test::ProductScope product;
  zb_test::SaveDialogDriver user(std::nullopt);
  EXPECT_EQ(CreateFollowing(user), 1002);
  EXPECT_TRUE(user.sawDialog());
  EXPECT_TRUE(product.sim().JournalOf(L"MakeCompanyFile").empty());
}

// What the user meets when the name typed, or the name the extension makes
// of it, is taken: files are made first in a new folder, the user answers as
// the script says, with names relative to that folder.
struct ExistingFileCase {
  const char* name;
  std::vector<std::wstring> existing;
  std::vector<UserAnswer> script;
  int result;
  // Each question, as the file it names, and whether the dialog asked it
  // (else the library did).
  std::vector<std::pair<std::wstring, bool>> questions;
  std::vector<std::wstring> made;
  // The name each dialog showed as it came up: a dialog shown again after a
  // declined question comes back with the name the user typed.
  std::vector<std::wstring> shown;
};

void PrintTo(const ExistingFileCase& row, std::ostream* out) { *out << row.name; }

UserAnswer Type(const wchar_t* name) { return UserAnswer::Type(name); }
const UserAnswer kYes = UserAnswer::Answer(IDYES);
const UserAnswer kNo = UserAnswer::Answer(IDNO);
const UserAnswer kCancel = UserAnswer::Cancel();
constexpr bool kByDialog = true;
constexpr bool kByLibrary = false;

const ExistingFileCase kExistingFileCases[] = {
    {"twin declined, then cancelled",
     {L"books.txt.zvw"},
     {Type(L"books.txt"), kNo, kCancel},
     1002,
     {{L"books.txt.zvw", kByLibrary}},
     {},
     {L"", L"books.txt"}},
    {"twin accepted",
     {L"books.txt.zvw"},
     {Type(L"books.txt"), kYes},
     1000,
     {{L"books.txt.zvw", kByLibrary}},
     {L"books.txt.zvw"},
     {L""}},
    {"twin declined, another name chosen",
     {L"books.txt.zvw"},
     {Type(L"books.txt"), kNo, Type(L"other")},
     1000,
     {{L"books.txt.zvw", kByLibrary}},
     {L"other.zvw"},
     {L"", L"books.txt"}},
    {"typed name and twin, both accepted",
     {L"books.txt", L"books.txt.zvw"},
     {Type(L"books.txt"), kYes, kYes},
     1000,
     {{L"books.txt", kByDialog}, {L"books.txt.zvw", kByLibrary}},
     {L"books.txt.zvw"},
     {L""}},
    {"typed name accepted, twin declined, then cancelled",
     {L"books.txt", L"books.txt.zvw"},
     {Type(L"books.txt"), kYes, kNo, kCancel},
     1002,
     {{L"books.txt", kByDialog}, {L"books.txt.zvw", kByLibrary}},
     {},
     {L"", L"books.txt"}},
    {"typed name only",
     {L"books.txt"},
     {Type(L"books.txt"), kYes},
     1000,
     {{L"books.txt", kByDialog}},
     {L"books.txt.zvw"},
     {L""}},
    {"no twin", {}, {Type(L"books.txt")}, 1000, {}, {L"books.txt.zvw"}, {L""}},
    {"company file typed whole, declined",
     {L"books.zvw"},
     {Type(L"books.zvw"), kNo, kCancel},
     1002,
     {{L"books.zvw", kByDialog}},
     {},
     {L"", L"books.zvw"}},
    {"company file typed without extension, accepted",
     {L"books.zvw"},
     {Type(L"books"), kYes},
     1000,
     {{L"books.zvw", kByDialog}},
     {L"books.zvw"},
     {L""}},
};

class ExistingFileTest : public CompanyFileExportTest,
                         public ::testing::WithParamInterface<ExistingFileCase> {};

TEST_P(ExistingFileTest, NothingIsReplacedUnasked) {
  const ExistingFileCase& row = GetParam();
  zb_test::ScratchFolder folder;
  for (const std::wstring& name : row.existing) {
    ASSERT_TRUE(zb_test::WriteBytes(folder.path() + name, "the user's own ledger\r\n"));
  }
  const zb_test::ProductScope product;
  std::vector<UserAnswer> script = row.script;
  for (UserAnswer& answer : script) {
    if (answer.typed) answer.typed = folder.path() + *answer.typed;
  }
  zb_test::SaveDialogDriver user(std::move(script));
  EXPECT_EQ(CreateFollowing(user), row.result);
  EXPECT_FALSE(user.offScript());

  ASSERT_EQ(user.questions().size(), row.questions.size());
  for (std::size_t i = 0; i < row.questions.size(); ++i) {
    const SeenQuestion& seen = user.questions()[i];
    const std::wstring path = folder.path() + row.questions[i].first;
    EXPECT_EQ(seen.ownedByDialog, row.questions[i].second) << i;
    // The system's own question may or may not name the file; the
    // library's must, since it is about a name the user never typed.
    if (!seen.ownedByDialog) {
      EXPECT_EQ(seen.text, path + L" already exists.\nDo you want to replace it?");
      EXPECT_TRUE(seen.ownedAsTheDialog);
    }
  }
  std::vector<std::wstring> shown;
  for (std::wstring name : user.namesShown()) {
    if (name.rfind(folder.path(), 0) == 0) name.erase(0, folder.path().size());
    shown.push_back(name);
  }
  EXPECT_EQ(shown, row.shown);

  std::vector<std::optional<std::wstring>> made;
  for (const std::wstring& name : row.made) made.push_back(folder.path() + name);
  std::vector<std::optional<std::wstring>> asked;
  for (const zsim::JournalEntry& entry : product.sim().JournalOf(L"MakeCompanyFile")) {
    asked.push_back(entry.arguments.at(0));
  }
  EXPECT_EQ(asked, made);
  for (const std::wstring& name : row.existing) {
    if (!row.made.empty() && name == row.made[0]) continue;
    EXPECT_EQ(zb_test::ReadBytes(folder.path() + name), "the user's own ledger\r\n") << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ExistingFileTest, ::testing::ValuesIn(kExistingFileCases),
                         [](const ::testing::TestParamInfo<ExistingFileCase>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
