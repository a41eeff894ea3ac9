// CancelImport as a host calls it, from another thread than the import's,
// through the loaded DLL, against the simulated product: the import stops
// before its next chunk or product call, winds its session down in full and
// returns 1009, and what went in before stays in.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/bridge_dll.h"
#include "support/product_test.h"
#include "support/request_documents.h"
#include "support/temp_file.h"

namespace {

using zb_test::AddRequestsDocument;
using zb_test::NumberedCustomers;
using zb_test::RecordsOf;

wchar_t kText1[] = L"Migration Tool";
wchar_t kText2[] = L"{connect}";
wchar_t kLabel[] = L"Importing";

// Where the host cancels: after its progress report of the |afterChunk|th
// chunk (file imports only), or, with 0, as soon as the import runs, while
// the product stalls in Connect.
struct CancelCase {
  const char* name;
  bool fromFile;
  unsigned afterChunk;
  // What the product then holds, and the submissions it saw: the
  // empty-company check's query and the chunks.
  unsigned chunksIn;
  unsigned submissions;
  std::vector<std::wstring> lastOperations;
};

CancelImportFunction g_cancel = nullptr;
unsigned g_cancelAfterChunk = 0;
unsigned g_chunksReported = 0;
int g_cancelled = -1;

// Another thread cancels, as a host's Cancel button would, while the import's
// thread waits in its progress report.
void __stdcall CancelAfterChunk(int, unsigned long) {
  if (++g_chunksReported != g_cancelAfterChunk) return;
  std::thread([] { g_cancelled = g_cancel(); }).join();
}

class CancelImportTest : public zb_test::ProductTest {
 protected:
  void SetUp() override {
    ProductTest::SetUp();
    ASSERT_TRUE(dll_.loaded());
    g_cancel =
        zb_test::ExportOf<CancelImportFunction>(dll_.module(), ZENTAVOBRIDGE_EXPORT_CANCEL_IMPORT);
    ASSERT_NE(g_cancel, nullptr);
  }

  int Import(bool fromFile, wchar_t** responses) {
    if (fromFile) {
      return dll_.exportFileToDesktop(13, 0, 0, kText1, kText2, file_.c_path(), kLabel,
                                      &CancelAfterChunk, responses);
    }
    return dll_.exportXmlToDesktop(13, 0, 0, kText1, kText2, &text_[0], kLabel, responses);
  }

  zb_test::BridgeDll dll_;
  // Three chunks: 100, 100 and 50 request elements.
  const std::vector<std::wstring> adds_ = NumberedCustomers(250);
  std::wstring text_ = AddRequestsDocument(adds_);
  zb_test::TempFile file_{zb_test::Utf8(text_)};
};

TEST_F(CancelImportTest, StopsBeforeTheNextChunkAndWindsTheSessionDown) {
  const CancelCase kCases[] = {
      {"file, after the first chunk",
       true,
       1,
       1,
       2,
       {L"SubmitRequest", L"StopSession", L"Disconnect"}},
      {"file, after the second chunk",
       true,
       2,
       2,
       3,
       {L"SubmitRequest", L"StopSession", L"Disconnect"}},
      {"file, while the product stalls in Connect", true, 0, 0, 0, {L"Connect", L"Disconnect"}},
      {"text, while the product stalls in Connect", false, 0, 0, 0, {L"Connect", L"Disconnect"}},
  };
  for (const CancelCase& row : kCases) {
    SCOPED_TRACE(row.name);
    zsim::SimulatorOptions options;
    if (row.afterChunk == 0) options.faults.stallConnectMilliseconds = 1000;
    zsim::Simulator& product = Start(options);
    g_cancelAfterChunk = row.afterChunk;
    g_chunksReported = 0;
    g_cancelled = -1;
    // With no chunk to wait for, the host cancels while the product stalls
    // in Connect: the import is there within a few milliseconds, and the
    // stall lasts a second.
    std::thread early;
    if (row.afterChunk == 0) {
      early = std::thread([] {
        Sleep(150);
        g_cancelled = g_cancel();
      });
    }
    wchar_t untouched[] = L"host";
    wchar_t* responses = untouched;
    const int result = Import(row.fromFile, &responses);
    if (early.joinable()) early.join();

    EXPECT_EQ(result, 1009);
    EXPECT_EQ(g_cancelled, 1);
    EXPECT_EQ(responses, untouched);
    const std::vector<zsim::Record> expected =
        RecordsOf(std::vector<std::wstring>(adds_.begin(), adds_.begin() + 100 * row.chunksIn));
    EXPECT_EQ(product.company().records(), expected);
    EXPECT_EQ(product.submissions(), row.submissions);
    std::vector<std::wstring> operations = Operations();
    operations.erase(std::remove_if(operations.begin(), operations.end(),
                                    [](const std::wstring& name) {
                                      return name == L"CreateObject" || name == L"DestroyObject";
                                    }),
                     operations.end());
    ASSERT_GE(operations.size(), row.lastOperations.size());
    EXPECT_EQ(std::vector<std::wstring>(
                  operations.end() - static_cast<std::ptrdiff_t>(row.lastOperations.size()),
                  operations.end()),
              row.lastOperations);
    // The product's own checks, when it goes: no session open, no
    // connection, nothing held.
  }
}

TEST_F(CancelImportTest, AffectsOnlyTheImportsThatRunWhenItIsCalled) {
  zsim::Simulator& product = Start();
  EXPECT_EQ(g_cancel(), 0);
  g_cancelAfterChunk = 0;
  g_chunksReported = 0;
  for (const bool fromFile : {true, false}) {
    product.company() = zsim::Company::MakeNew();
    wchar_t* responses = nullptr;
    EXPECT_EQ(Import(fromFile, &responses), 1000);
    SysFreeString(responses);
    EXPECT_EQ(product.company().records(), RecordsOf(adds_));
  }
  // An import that was cancelled leaves no mark on the next one either.
  product.company() = zsim::Company::MakeNew();
  g_cancelAfterChunk = 1;
  g_chunksReported = 0;
  EXPECT_EQ(Import(true, nullptr), 1009);
  product.company() = zsim::Company::MakeNew();
  g_cancelAfterChunk = 0;
  EXPECT_EQ(Import(true, nullptr), 1000);
  EXPECT_EQ(product.company().records(), RecordsOf(adds_));
}

}  // namespace
