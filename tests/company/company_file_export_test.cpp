// CreateNewCompanyFile as a host calls it: the built DLL, bound by the
// export's decorated name.

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "company/test_environment.h"
#include "platform/com_apartment.h"
#include "simulator.h"
#include "support/bridge_dll.h"
#include "support/product_test.h"
#include "support/save_dialog_driver.h"

namespace {

class CompanyFileExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(apartment_.hr()));
    ASSERT_TRUE(dll_.loaded());
  }

  zb::ComApartment apartment_;
  zb_test::BridgeDll dll_;
};

TEST_F(CompanyFileExportTest, NotRunningWithoutDialog) {
  zb_test::SaveDialogDriver user(std::nullopt);
  EXPECT_EQ(dll_.createNewCompanyFile(), 1001);
  user.Finish();
  EXPECT_FALSE(user.sawDialog());
  EXPECT_EQ(dll_.Message(1001), L"Zentavo must be running before attempting to create a new file.");
}

TEST_F(CompanyFileExportTest, ChosenFileIsCreatedByTheProduct) {
  zb_test::ScratchFolder folder;
  const zb_test::ProductScope product;
  zb_test::SaveDialogDriver user(folder.path() + L"books");
  EXPECT_EQ(dll_.createNewCompanyFile(), 1000);
  user.Finish();
  EXPECT_TRUE(user.sawDialog());
  EXPECT_FALSE(user.hitDeadline());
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
  EXPECT_EQ(dll_.createNewCompanyFile(), 1002);
  user.Finish();
  EXPECT_TRUE(user.sawDialog());
  EXPECT_TRUE(product.sim().JournalOf(L"MakeCompanyFile").empty());
}

}  // namespace
