// zvimport against ZentavoSim.exe that stops answering, and Ctrl+C while it
// imports or checks: each across processes, as a user meets them.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/scoped_resource.h"
#include "product_window.h"
#include "simulator.h"
#include "support/request_documents.h"
#include "tests/product_process.h"
#include "zvimport_run.h"

namespace {

using namespace zvimport_test;
using zb_test::Utf8;
using zsim::testing::AwaitText;
using zsim::testing::ProductProcess;
using zsim::testing::ProductRegistration;
using zsim::testing::ScratchFile;

// Until |process| has written |text| on stderr, at most |ms|.
bool AwaitStderr(const ZvimportProcess& process, const std::string& text, DWORD ms = 60000) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  while (process.StderrSoFar().find(text) == std::string::npos) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(20);
  }
  return true;
}

// What the product's window shows of its counts, once it shows |part|.
std::wstring AwaitCounts(const ProductProcess& product, const std::wstring& part) {
  return AwaitText(GetDlgItem(product.window(), zsim::kCountsControlId), part);
}

// The records of the company that the product saved when it closed.
size_t SavedRecords(const std::wstring& company) {
  const std::optional<zsim::Company> saved = zsim::Company::Load(company);
  EXPECT_TRUE(saved);
  return saved ? saved->records().size() : 0;
}

class StalledProductTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(registration_.ok()); }

  // ZentavoSim.exe on a new company, with |faults| on its command line.
  std::unique_ptr<ProductProcess> StartProduct(std::vector<std::wstring> faults) {
    faults.insert(faults.begin(), {L"--company", company_.path()});
    return ProductProcess::Start(faults);
  }

  // Waits until the product shows no session open and no connection,
  // closes it and gives the records of the company it saved.
  size_t CloseAfterAFullWindDown(ProductProcess& product) {
    const std::wstring shown = AwaitCounts(product, L"Open sessions: 0   Connected: no");
    EXPECT_NE(shown.find(L"Open sessions: 0   Connected: no"), std::wstring::npos) << Utf8(shown);
    EXPECT_EQ(product.Close(), 0u);
    return SavedRecords(company_.path());
  }

  // zvimport importing on a console of its own, sent Ctrl+C once stderr
  // shows |shown|.
  static std::unique_ptr<ZvimportProcess> InterruptedImport(std::vector<std::wstring> arguments,
                                                            const std::string& shown) {
    arguments.insert(arguments.begin(), L"import");
    auto zvimport = std::make_unique<ZvimportProcess>(arguments, CREATE_NEW_CONSOLE);
    EXPECT_TRUE(AwaitStderr(*zvimport, shown));
    EXPECT_TRUE(SendCtrlC(zvimport->id()));
    return zvimport;
  }

  ProductRegistration registration_;
  ScratchFile company_{L"stalled.zvw"};
  // Three chunks: 100, 100 and 50 request elements. The product's second
  // submission is the first chunk (the first is the empty-company check).
  const TempDocument document_{L"stalled.xml", Header() + Customers(1, 250) + End()};
};

TEST_F(StalledProductTest, AStallLongerThanTheTimeoutEndsWithTheTimeoutsExit) {
  // The second chunk stalls for 12 s; zvimport gives up after 4.
  const std::unique_ptr<ProductProcess> product =
      StartProduct({L"--stall-in-submission", L"3", L"12"});
  ASSERT_TRUE(product);
  const ULONGLONG start = GetTickCount64();
  const ProcessRun run =
      RunZvimport({L"import", L"--answer-timeout", L"4", L"--json", document_.path()});
  const ULONGLONG took = GetTickCount64() - start;
  EXPECT_EQ(run.exitCode, 11u) << run.output();
  EXPECT_GE(took, 4000u);
  EXPECT_LT(took, 11000u);
  EXPECT_NE(run.err.find("Zentavo has not answered for 2 s; it may be showing a dialog: look at "
                         "its window\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("The company holds the 100 of 250 request elements that Zentavo "
                         "acknowledged, and may yet take the chunk it was working on"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("\"elements_submitted\":100"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"exit_code\":11"), std::string::npos) << run.out;
  // Once the product answers, it has the chunk it was working on as well,
  // and nothing after it.
  AwaitCounts(*product, L"Submissions: 3");
  EXPECT_EQ(product->Close(), 0u);
  EXPECT_EQ(SavedRecords(company_.path()), 200u);
}

TEST_F(StalledProductTest, AStallShorterThanTheTimeoutCompletesTheImport) {
  const std::unique_ptr<ProductProcess> product =
      StartProduct({L"--stall-in-submission", L"3", L"3", L"--stall-in-connect", L"1"});
  ASSERT_TRUE(product);
  const ProcessRun run = RunZvimport({L"import", L"--answer-timeout", L"10", document_.path()});
  EXPECT_EQ(run.exitCode, 0u) << run.output();
  EXPECT_NE(run.out.find("result 1000"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("has not answered"), std::string::npos) << run.err;
  EXPECT_EQ(CloseAfterAFullWindDown(*product), 250u);
}

TEST_F(StalledProductTest, AFirstCtrlCStopsTheImportWhenTheProductAnswersAndClosesTheSession) {
  const std::unique_ptr<ProductProcess> product =
      StartProduct({L"--stall-in-submission", L"3", L"5"});
  ASSERT_TRUE(product);
  const ProcessRun run = InterruptedImport({document_.path()}, "elements submitted")->Wait();
  EXPECT_EQ(run.exitCode, 130u) << run.output();
  EXPECT_NE(run.err.find("zvimport: stopping: "), std::string::npos) << run.err;
  // The import stopped before the third chunk: the product holds what the
  // second chunk brought, which zvimport counts once the product answered.
  EXPECT_NE(run.err.find("zvimport: interrupted after 200 of 250 request elements had been "
                         "submitted; the company keeps them"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(CloseAfterAFullWindDown(*product), 200u);
}

TEST_F(StalledProductTest, ASecondCtrlCEndsAtOnce) {
  const std::unique_ptr<ProductProcess> product =
      StartProduct({L"--stall-in-submission", L"3", L"8"});
  ASSERT_TRUE(product);
  const std::unique_ptr<ZvimportProcess> zvimport =
      InterruptedImport({document_.path()}, "elements submitted");
  ASSERT_TRUE(AwaitStderr(*zvimport, "press Ctrl+C again"));
  const ULONGLONG start = GetTickCount64();
  ASSERT_TRUE(SendCtrlC(zvimport->id()));
  const ProcessRun run = zvimport->Wait();
  EXPECT_LT(GetTickCount64() - start, 3000u);
  EXPECT_EQ(run.exitCode, 130u) << run.output();
  EXPECT_NE(run.err.find("zvimport: interrupted after 100 of 250 request elements"),
            std::string::npos)
      << run.err;
  // Not killed: a killed product's class object stays registered under Wine,
  // and later imports would be handed to it. It closes once it answers.
  EXPECT_EQ(product->Close(), 0u);
}

TEST_F(StalledProductTest, CtrlCInTheMiddleOfALongImportLeavesNoSessionOpen) {
  const TempDocument longDocument(L"long.xml", Header() + Customers(1, 100000) + End());
  // A pause of the product late in the import makes sure that the Ctrl+C,
  // sent once the first chunks are in, comes before the end.
  const std::unique_ptr<ProductProcess> product =
      StartProduct({L"--stall-in-submission", L"500", L"2"});
  ASSERT_TRUE(product);
  const ProcessRun run =
      InterruptedImport({L"--no-check", longDocument.path()}, "Importing: ")->Wait();
  EXPECT_EQ(run.exitCode, 130u) << run.output();
  // Every chunk that went in is counted, and none more.
  const size_t records = CloseAfterAFullWindDown(*product);
  EXPECT_GT(records, 0u);
  EXPECT_LT(records, 100000u);
  EXPECT_NE(run.err.find("zvimport: interrupted after " + std::to_string(records) +
                         " request elements had been submitted"),
            std::string::npos)
      << run.err;
}

// Appends |blocks| blocks of 1,000 customer adds to |path|, which holds
// |body| bytes before its end, and writes the end after them again; the new
// size before the end goes back in |body|. Block by block, so that this
// 32-bit test never holds the whole document.
bool GrowDocument(const std::wstring& path, int64_t* body, int blocks) {
  const zb::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER at;
  at.QuadPart = *body;
  if (!file.valid() || !SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN)) return false;
  const auto write = [&file](const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
  };
  const std::string block = Customers(1, 1000);
  for (int i = 0; i < blocks; ++i) {
    if (!write(block)) return false;
  }
  *body += static_cast<int64_t>(block.size()) * blocks;
  return write(End()) && SetEndOfFile(file.get());
}

TEST(ZvimportCheckInterruptTest, CtrlCWhileALargeDocumentIsCheckedEnds130) {
  // The check shows its progress after its first second, and the Ctrl+C
  // goes once it does. A check that ends before that line, or before the
  // Ctrl+C lands, was too short to be interrupted: the document doubles and
  // the check runs again, from some 500 MB to 2 GB.
  const TempDocument document(L"big.xml", Header());
  int64_t body = static_cast<int64_t>(Header().size());
  for (int blocks = 5000, total = 0; total < 20000; total += blocks, blocks = total) {
    ASSERT_TRUE(GrowDocument(document.path(), &body, blocks));
    ZvimportProcess zvimport({L"check", document.path()}, CREATE_NEW_CONSOLE);
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (!zvimport.Ended() && zvimport.StderrSoFar().find("checking '") == std::string::npos &&
           GetTickCount64() < deadline) {
      Sleep(20);
    }
    ASSERT_TRUE(zvimport.Ended() || zvimport.StderrSoFar().find("checking '") != std::string::npos)
        << "no progress after 60 s";
    const bool sent = !zvimport.Ended() && SendCtrlC(zvimport.id());
    const ProcessRun run = zvimport.Wait();
    if (run.exitCode == 0 && !run.has("interrupted")) continue;
    ASSERT_TRUE(sent) << run.output();
    EXPECT_EQ(run.exitCode, 130u) << run.output();
    EXPECT_NE(run.err.find("interrupted while the document was checked; nothing reached Zentavo"),
              std::string::npos)
        << run.err;
    return;
  }
  FAIL() << "a check of " << body / (1024 * 1024) << " MiB ended before a Ctrl+C could reach it";
}

}  // namespace
