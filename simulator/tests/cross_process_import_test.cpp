// The library's exports, as a host calls them, against ZentavoSim.exe: the
// product in a process of its own, reached through COM's local-server
// activation and the type-library marshaller.

#include <gtest/gtest.h>
#include <objbase.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "journal_file.h"
#include "platform/com_apartment.h"
#include "platform/com_ptr.h"
#include "product/desktop_sdk.h"
#include "product_process.h"
#include "simulator.h"
#include "support/bridge_dll.h"
#include "support/request_documents.h"
#include "support/save_dialog_driver.h"
#include "support/temp_file.h"

namespace zsim::testing {
namespace {

// What the progress callback was told, in order.
struct ProgressLog {
  std::vector<std::pair<int, unsigned long>> reports;
};
// The callback receives two numbers and no context pointer, so it finds its log through this
// global. Import sets it for the length of one call.
ProgressLog* g_progress = nullptr;

void ZENTAVOBRIDGE_STDCALL RecordProgress(int percent, unsigned long count) {
  if (g_progress) g_progress->reports.emplace_back(percent, count);
}

// File passes a path and a progress callback. Text passes the document itself through an export
// that takes no callback, so its progress log stays empty.
enum class Road { File, Text };

// One import's outcome, and what the product received.
struct ImportRun {
  // Stays 0 if the product could not be started, which fails the test's comparison with 1000.
  int result = 0;
  std::vector<std::pair<int, unsigned long>> progress;
  std::vector<JournalEntry> journal;
  std::vector<Record> records;
};

// Customers enough for |chunks| full chunks and one short one.
std::wstring Document(int chunks) {
  // With 3 chunks this makes 337 customers, sent as 100, 100, 100 and 37. With 0 it makes 37,
  // which is enough for the index 5 used below.
  std::vector<std::wstring> adds = zb_test::NumberedCustomers(chunks * 100 + 37);
  // Letters inside and outside Latin-1, a dash and an entity show whether text or markup is
  // altered on the way.
  adds[5] = zb_test::CustomerAdd(6, L"K\u00f6gy\u014d \u2014 S\u00f6hne &amp; \u00c9rben");
  return zb_test::AddRequestsDocument(adds);
}

wchar_t kConnectText1[] = L"Migration \u00e9\u00df";
wchar_t kConnectText2[] = L"Zentavo Bridge";
wchar_t kLabel[] = L"Importing";

class CrossProcessImportTest : public ::testing::TestWithParam<Road> {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(apartment_.hr());
    ASSERT_TRUE(dll_.loaded());
    ASSERT_TRUE(registration_.ok());
  }
  // The log lives on the stack of the test, so the pointer must not outlast it, even if Import was
  // left before its own reset.
  void TearDown() override { g_progress = nullptr; }

  int Import(Road road, const std::wstring& document, zb_test::TempFile& file,
             ProgressLog& progress) {
    g_progress = &progress;
    // Null at first, so that a value afterwards was set by the export. The caller owns the
    // returned string and frees it below; SysFreeString accepts null.
    wchar_t* responses = nullptr;
    int result = 0;
    if (road == Road::File) {
      result = dll_.exportFileToDesktop(13, 0, 0, kConnectText1, kConnectText2, file.c_path(),
                                        kLabel, &RecordProgress, &responses);
    } else {
      // A copy, because the export is given a pointer to writable characters while |document| is
      // const.
      std::wstring text = document;
      result = dll_.exportXmlToDesktop(13, 0, 0, kConnectText1, kConnectText2, &text[0], kLabel,
                                       &responses);
    }
    EXPECT_NE(responses, nullptr);
    if (responses) {
      // The string has to exist and be empty; SysStringLen alone would give 0 for null too.
      EXPECT_EQ(SysStringLen(responses), 0u);
    }
    SysFreeString(responses);
    g_progress = nullptr;
    return result;
  }

  ImportRun ImportInProcess(Road road, const std::wstring& document) {
    zb_test::TempFile file(zb_test::Utf8(document));
    std::unique_ptr<Simulator> product = Simulator::Start();
    ProgressLog progress;
    ImportRun run;
    run.result = Import(road, document, file, progress);
    // The product is stopped first; its journal and company can still be read from the Simulator
    // object afterwards.
    product->Stop();
    run.progress = progress.reports;
    run.journal = product->journal();
    run.records = product->company().records();
    return run;
  }

  ImportRun ImportAcross(Road road, const std::wstring& document) {
    zb_test::TempFile file(zb_test::Utf8(document));
    const ScratchFile company(L"imported.zvw");
    const ScratchFile journal(L"imported-journal.txt");
    std::unique_ptr<ProductProcess> product =
        ProductProcess::Start({L"--company", company.path(), L"--journal", journal.path()});
    ImportRun run;
    if (!product) return run;
    ProgressLog progress;
    run.result = Import(road, document, file, progress);
    // Closed before the journal and company files are read, so that they are complete. The exit
    // code must be 0.
    EXPECT_EQ(product->Close(), 0u);
    run.progress = progress.reports;
    // An unreadable journal becomes an empty one, so the test fails on the size instead of reading
    // a missing value.
    run.journal = ReadJournalFile(journal.path()).value_or(std::vector<JournalEntry>{});
    const std::optional<Company> saved = Company::Load(company.path());
    EXPECT_TRUE(saved);
    if (saved) run.records = saved->records();
    return run;
  }

  // Members are destroyed in reverse order, so the apartment outlives both the library and the
  // registration.
  zb::ComApartment apartment_;
  zb_test::BridgeDll dll_;
  ProductRegistration registration_;
};

TEST_P(CrossProcessImportTest, EverythingArrivesAsItDoesInProcess) {
  const std::wstring document = Document(3);
  // This run has stopped its product before the next one starts another, so the library meets one
  // product at a time.
  const ImportRun inProcess = ImportInProcess(GetParam(), document);
  const ImportRun across = ImportAcross(GetParam(), document);
  EXPECT_EQ(inProcess.result, 1000);
  EXPECT_EQ(across.result, 1000);
  EXPECT_EQ(across.progress, inProcess.progress);
  if (GetParam() == Road::File) {
    // As many reports as chunks: 337 customers make three full ones and a short one.
    EXPECT_EQ(across.progress.size(), 4u);
  }

  // Connect's texts, the ticket, every request: the same calls with the same
  // texts, byte for byte, and the same results.
  ASSERT_EQ(across.journal.size(), inProcess.journal.size());
  // The sizes were asserted equal above, so one index serves both journals.
  for (size_t i = 0; i < across.journal.size(); ++i) {
    SCOPED_TRACE(i);
    const JournalEntry& there = across.journal[i];
    const JournalEntry& here = inProcess.journal[i];
    EXPECT_EQ(there.operation, here.operation);
    EXPECT_TRUE(there.arguments == here.arguments);
    EXPECT_EQ(there.result, here.result);
  }
  size_t submissions = 0;
  for (const JournalEntry& entry : across.journal) {
    if (entry.operation == L"Connect") {
      // A null argument is recorded as an empty optional, which equals no text, so a lost string
      // fails here too.
      EXPECT_EQ(entry.arguments.at(0), std::wstring(kConnectText1));
      EXPECT_EQ(entry.arguments.at(1), std::wstring(kConnectText2));
    }
    if (entry.operation == L"SubmitRequest") ++submissions;
  }
  EXPECT_EQ(submissions, 5u);  // the account query and four chunks

  // The company file holds every record, markup as the host wrote it.
  ASSERT_EQ(across.records.size(), 337u);
  EXPECT_EQ(across.records, inProcess.records);
  if (GetParam() == Road::Text) {
    // A file is read in the ANSI code page, text as the host gave it.
    EXPECT_NE(across.records[5].xml.find(L"K\u00f6gy\u014d \u2014"), std::wstring::npos);
  }
}

// The name function gives test names that end in File or Text instead of an index.
INSTANTIATE_TEST_SUITE_P(Roads, CrossProcessImportTest, ::testing::Values(Road::File, Road::Text),
                         [](const ::testing::TestParamInfo<Road>& info) {
                           return info.param == Road::File ? "File" : "Text";
                         });

// ---------------------------------------------------------------------------
// A new company file, and a product that is not there
// ---------------------------------------------------------------------------

class SeparateProductTest : public ::testing::Test {
 protected:
  // Unlike the fixture above, this one registers nothing: each test decides whether the product is
  // registered, running or both.
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(apartment_.hr());
    ASSERT_TRUE(dll_.loaded());
  }
  int ImportSmallDocument() {
    // 37 customers, a single short chunk. Connect texts and callback are left null.
    zb_test::TempFile file(zb_test::Utf8(Document(0)));
    wchar_t* responses = nullptr;
    const int result = dll_.exportFileToDesktop(13, 0, 0, nullptr, nullptr, file.c_path(), kLabel,
                                                nullptr, &responses);
    SysFreeString(responses);
    return result;
  }

  zb::ComApartment apartment_;
  zb_test::BridgeDll dll_;
};

TEST_F(SeparateProductTest, CreateNewCompanyFileFindsTheProductThroughItsRegistration) {
  const ProductRegistration registration;
  const ScratchFile company(L"before.zvw");
  const ScratchFile journal(L"new-company-journal.txt");
  std::unique_ptr<ProductProcess> product =
      ProductProcess::Start({L"--company", company.path(), L"--journal", journal.path()});
  ASSERT_TRUE(product);
  const ScratchFile chosen(L"chosen");
  // The user enters the name without an extension, and the file is expected with .zvw added. The
  // assertion below ties |madeFile| to that same path.
  const std::wstring made = chosen.path() + L".zvw";
  const ScratchFile madeFile(L"chosen.zvw");
  ASSERT_EQ(madeFile.path(), made);
  {
    // Set up before the call, because createNewCompanyFile does not return until the dialog has
    // been answered.
    zb_test::SaveDialogDriver user(chosen.path());
    EXPECT_EQ(dll_.createNewCompanyFile(), 1000);
    user.Finish();
    EXPECT_TRUE(user.sawDialog());
  }
  const std::optional<Company> created = Company::Load(made);
  ASSERT_TRUE(created);
  EXPECT_TRUE(created->records().empty());
  const std::wstring name = made.substr(made.find_last_of(L"\\/") + 1);
  // Dropping the four characters of .zvw turns a name like x.zvw into the title "x - Zentavo
  // (simulated)".
  const std::wstring title = name.substr(0, name.size() - 4) + L" - Zentavo (simulated)";
  EXPECT_EQ(AwaitText(product->window(), title), title);
  product->Close();
  // Without this flag the loop would pass on an empty or unreadable journal.
  bool madeByTheProduct = false;
  for (const JournalEntry& entry :
       ReadJournalFile(journal.path()).value_or(std::vector<JournalEntry>{})) {
    if (entry.operation == L"MakeCompanyFile") {
      EXPECT_EQ(entry.arguments.at(0), made);
      madeByTheProduct = true;
    }
  }
  EXPECT_TRUE(madeByTheProduct);
}

TEST_F(SeparateProductTest, RegisteredButNotRunningIsNotRunning) {
  const ProductRegistration registration;
  EXPECT_EQ(ImportSmallDocument(), 1001);
  {
    zb_test::SaveDialogDriver user(std::nullopt);
    EXPECT_EQ(dll_.createNewCompanyFile(), 1001);
    user.Finish();
    // The missing product is noticed before the user is asked for a file name.
    EXPECT_FALSE(user.sawDialog());
  }
  // The library asked COM for nothing, so nothing started the product.
  EXPECT_EQ(FindWindowA(kZentavoMainWindowClass, nullptr), nullptr);
}

TEST_F(SeparateProductTest, RunningButNotRegisteredCannotBeReached) {
  const ScratchFile company(L"unregistered.zvw");
  std::unique_ptr<ProductProcess> product = ProductProcess::Start({L"--company", company.path()});
  ASSERT_TRUE(product);
  // The class objects are there, but no marshaller knows the interfaces.
  EXPECT_EQ(ImportSmallDocument(), 1006);
  {
    // A name is ready in case the dialog appears; this test does not require that it does.
    zb_test::SaveDialogDriver user(company.path() + L"-new");
    EXPECT_EQ(dll_.createNewCompanyFile(), 1003);
    user.Finish();
  }
  EXPECT_TRUE(Company::Load(company.path())->records().empty());
  // The failed calls must leave the product able to close normally.
  EXPECT_EQ(product->Close(), 0u);
}

}  // namespace
}  // namespace zsim::testing
