// ZentavoSim.exe's command line: the company it opens, --print, --wait and
// --close, and what it refuses.

#include "local_server_fixture.h"

namespace zsim::testing {
namespace {

using ProductCommandTest = LocalServerTest;

TEST_F(ProductCommandTest, CompanyThatDoesNotExistIsMadeNew) {
  ASSERT_NO_FATAL_FAILURE(StartProduct());
  // Reading the file back from disk demands that the new company is already saved once
  // StartProduct returns, not only held by the running product.
  const std::optional<Company> company = Company::Load(company_.path());
  ASSERT_TRUE(company);
  EXPECT_EQ(company->account_count(), Company::kDefaultAccountCount);
  EXPECT_TRUE(company->records().empty());
}

TEST_F(ProductCommandTest, PrintListsAccountsAndRecordsPerKind) {
  Company company = Company::MakeNew();
  // The dash is outside ASCII, and the expected bytes E2 80 94 are its UTF-8 form, so this also
  // pins the encoding that --print writes.
  company.AddAccount(L"Checking \u2014 Sparkasse");
  company.AddRecord({L"Customer", L"<CustomerAdd/>"});
  company.AddRecord({L"Invoice", L"<InvoiceAdd/>"});
  company.AddRecord({L"Customer", L"<CustomerAdd/>"});
  ASSERT_TRUE(company.Save(company_.path()));
  const ProgramRun run = RunProductProgram({L"--print", company_.path()});
  EXPECT_EQ(run.exitCode, 0u) << run.output();
  // Three accounts are the one added here and the two of a new company. The newline before a kind
  // ties the match to the start of a line.
  for (const char* line : {"Accounts: 3\n", "  Checking \xE2\x80\x94 Sparkasse\n", "Records: 3\n",
                           "\nCustomer: 2\n", "\nInvoice: 1\n"}) {
    EXPECT_TRUE(run.has(line)) << line << " in " << run.output();
  }
}

TEST_F(ProductCommandTest, WhatIsNoCompanyFileIsRefused) {
  {
    zb::ScopedFileHandle file(
        CreateFileW(company_.path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    WriteFile(file.get(), "hello\n", 6, &written, nullptr);
  }
  for (const std::vector<std::wstring>& arguments :
       {std::vector<std::wstring>{L"--print", company_.path()},
        std::vector<std::wstring>{L"--company", company_.path()}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments[0]));
    // Both runs must end by themselves: a product that opened its window on this file would keep
    // RunProductProgram waiting until its timeout.
    const ProgramRun run = RunProductProgram(arguments);
    EXPECT_EQ(run.exitCode, 2u) << run.output();
    EXPECT_TRUE(run.has("is not a company file")) << run.output();
  }
  const ProgramRun bad = RunProductProgram({L"--fail-submission", L"none"});
  EXPECT_EQ(bad.exitCode, 1u);
  EXPECT_TRUE(bad.has("invalid value 'none' for --fail-submission")) << bad.output();
}

TEST_F(ProductCommandTest, WaitAndCloseFindTheRunningProduct) {
  const ProgramRun none = RunProductProgram({L"--wait", L"0"});
  EXPECT_EQ(none.exitCode, 5u) << none.output();
  ASSERT_NO_FATAL_FAILURE(StartProduct());
  EXPECT_EQ(RunProductProgram({L"--wait", L"5"}).exitCode, 0u);
  EXPECT_EQ(RunProductProgram({L"--close"}).exitCode, 0u);
  // A wait of zero only looks, so the process must have ended by the time --close returned.
  EXPECT_TRUE(product_->WaitForEnd(0));
  EXPECT_EQ(RunProductProgram({L"--close"}).exitCode, 0u);  // none runs: nothing to do
}

}  // namespace
}  // namespace zsim::testing
