// The product killed in the middle of an import into ZentavoSim.exe. Wine 8
// keeps a killed local server's class registration and hands it out until
// its server restarts, so that no later product of the prefix could be
// reached: these cases run in a prefix of their own, each with a fresh
// server (run_each_case_alone.sh), and a kill by the host comes last in its
// case.

#include <gtest/gtest.h>
#include <objbase.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/com_apartment.h"
#include "platform/com_ptr.h"
#include "product/desktop_sdk.h"
#include "product_process.h"
#include "simulator.h"
#include "support/bridge_dll.h"
#include "support/open_handles.h"
#include "support/request_documents.h"
#include "support/temp_file.h"

namespace zsim::testing {
namespace {

// The progress the host was told, and the product it kills after the
// report of |killAfterCount| elements.
struct Killer {
  std::vector<unsigned long> counts;
  ProductProcess* product = nullptr;
  unsigned long killAfterCount = 0;
};
Killer* g_killer = nullptr;

void ZENTAVOBRIDGE_STDCALL KillOnProgress(int, unsigned long count) {
  if (!g_killer) return;
  g_killer->counts.push_back(count);
  if (g_killer->product && count == g_killer->killAfterCount) g_killer->product->Kill();
}

wchar_t kLabel[] = L"Importing";

struct KillCase {
  const char* name;
  // Killed by the host after the progress report of this many elements (0:
  // not by the host) ...
  unsigned long killAfterCount;
  // ... or dying itself as this submission arrives (the account query is
  // the first).
  unsigned dieInSubmission;
  size_t recordsKept;
};

class KilledProductTest : public ::testing::TestWithParam<KillCase> {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(apartment_.hr());
    ASSERT_TRUE(dll_.loaded());
    ASSERT_TRUE(registration_.ok());
  }
  void TearDown() override { g_killer = nullptr; }

  zb::ComApartment apartment_;
  zb_test::BridgeDll dll_;
  ProductRegistration registration_;
};

TEST_P(KilledProductTest, TheImportEndsWith1009AndTheFileKeepsWhatWasAccepted) {
  const KillCase& row = GetParam();
  const std::vector<std::wstring> adds = zb_test::NumberedCustomers(537);
  zb_test::TempFile file(zb_test::Utf8(zb_test::AddRequestsDocument(adds)));
  const ScratchFile company(L"killed.zvw");
  std::vector<std::wstring> arguments = {L"--company", company.path()};
  if (row.dieInSubmission) {
    arguments.push_back(L"--die-in-submission");
    arguments.push_back(std::to_wstring(row.dieInSubmission));
  }

  std::unique_ptr<ProductProcess> product = ProductProcess::Start(arguments);
  ASSERT_TRUE(product);
  Killer killer;
  killer.product = row.killAfterCount ? product.get() : nullptr;
  killer.killAfterCount = row.killAfterCount;
  g_killer = &killer;
  const ULONGLONG start = GetTickCount64();
  wchar_t* responses = nullptr;
  const int result = dll_.exportFileToDesktop(13, 0, 0, nullptr, nullptr, file.c_path(), kLabel,
                                              &KillOnProgress, &responses);
  const ULONGLONG took = GetTickCount64() - start;
  g_killer = nullptr;
  SysFreeString(responses);
  RecordProperty("import_ms", std::to_string(took));
  std::printf("the import took %llu ms\n", took);

  EXPECT_EQ(result, 1009);
  DWORD exitCode = 0;
  EXPECT_TRUE(product->WaitForEnd(10000, &exitCode));
  EXPECT_EQ(exitCode, row.dieInSubmission ? 9u : 77u);
  if (row.killAfterCount) {
    // Nothing more was reported after the kill.
    ASSERT_FALSE(killer.counts.empty());
    EXPECT_EQ(killer.counts.back(), row.killAfterCount);
  }
  // Later imports, with a window of the product's class open but no server
  // behind it, fail as the design says, and each leaves no more behind than
  // a bare activation does: after a kill, Wine keeps handing out the dead
  // server's registration, and every activation that meets it leaves a few
  // handles of Wine's own in the caller; after a death that withdrew its
  // class objects, none.
  RunProductProgram({L"/UnregServer"});
  {
    SimulatorOptions windowOnly;
    windowOnly.registerClassObjects = false;
    windowOnly.registerProgId = false;
    std::unique_ptr<Simulator> window = Simulator::Start(std::move(windowOnly));
    size_t handles[3] = {};
    for (size_t& count : handles) {
      responses = nullptr;
      EXPECT_EQ(dll_.exportFileToDesktop(13, 0, 0, nullptr, nullptr, file.c_path(), kLabel, nullptr,
                                         &responses),
                1006);
      SysFreeString(responses);
      count = zb_test::OpenHandles().size();
    }
    size_t activations[2] = {};
    for (size_t& count : activations) {
      zb::ComPtr<IUnknown> object;
      EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_SdkRequestService, nullptr, CLSCTX_ALL,
                                          IID_IUnknown, object.put_void())));
      count = zb_test::OpenHandles().size();
    }
    EXPECT_LE(handles[2] - handles[1], 2 * (activations[1] - activations[0]));
    RecordProperty("handles_per_failed_activation",
                   std::to_string(activations[1] - activations[0]));
  }

  const std::optional<Company> saved = Company::Load(company.path());
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->records().size(), row.recordsKept);
  for (size_t i = 0; i < row.recordsKept; ++i) EXPECT_EQ(saved->records()[i].xml, adds[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Kills, KilledProductTest,
                         ::testing::Values(KillCase{"ByTheHostAfterTheSecondChunk", 200, 0, 200},
                                           KillCase{"ByTheHostAfterTheLastFullChunk", 500, 0, 500},
                                           KillCase{"InTheAccountQuery", 0, 1, 0},
                                           KillCase{"InTheThirdChunk", 0, 4, 200}),
                         [](const ::testing::TestParamInfo<KillCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zsim::testing
