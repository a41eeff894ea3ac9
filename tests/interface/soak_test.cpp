// Many mixed imports in one process, through the DLL, as a host that runs
// for days makes them: successes, a company that is not empty, damaged
// documents, a product that fails. Every 50 imports the process's open
// handles, private commit, address space in use and threads are sampled;
// after the warm-up no figure may grow. ZB_SOAK_IMPORTS sets the number of
// imports (scripts/soak runs it long and prints the figures).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/com_apartment.h"
#include "simulator.h"
#include "support/bridge_dll.h"
#include "support/process_figures.h"
#include "support/request_documents.h"
#include "support/temp_file.h"

namespace {

wchar_t kText1[] = L"Migration Tool";
wchar_t kText2[] = L"{connect}";
wchar_t kLabel[] = L"Importing";

constexpr int kSampleEvery = 50;
// Imports before the first sample that later ones are held to: what the
// system and the runtime make once, and the heap's own growth to its
// working size, come in these.
constexpr int kWarmUp = 100;
// Wine's heap commits memory, and gives it back, 64 KiB at a time, and
// where its blocks fall with the same imports differs from one build to the
// next: commit that rises by one such step and falls again is the heap's
// layout, not growth. Anything that grows with the imports passes it soon.
constexpr size_t kHeapCommitStep = 64 * 1024;

unsigned long g_lastCount = 0;
void __stdcall RecordProgress(int, unsigned long count) { g_lastCount = count; }

int SoakImports() {
  const char* text = std::getenv("ZB_SOAK_IMPORTS");
  const int imports = text ? std::atoi(text) : 0;
  return imports >= 2 * kWarmUp ? imports : 500;
}

// One kind of import of the mix: what the product and the document are like,
// and the code it must end in.
struct ImportKind {
  const char* name;
  bool fromFile;
  std::function<void(zsim::Simulator&)> arrange;
  // The document; the file import's is written to a file once.
  std::string document;
  int result;
};

// Fails the |nth| call of |operation| from now on; the product counts its
// calls over its whole life.
std::function<void(zsim::Simulator&)> FailCall(const wchar_t* operation, unsigned nth) {
  return [=](zsim::Simulator& sim) {
    sim.faults().failCalls = {zsim::CallFailure{operation, sim.calls_of(operation) + nth}};
  };
}

class SoakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(apartment_.hr());
    ASSERT_TRUE(dll_.loaded());
  }

  zb::ComApartment apartment_;
  zb_test::BridgeDll dll_;
};

TEST_F(SoakTest, HundredsOfMixedImportsGrowNothing) {
  const std::string good =
      zb_test::Utf8(zb_test::AddRequestsDocument(zb_test::NumberedCustomers(150)));
  std::string withNul = good;
  withNul[withNul.find("</CustomerAddRq>") + 16] = '\0';
  const std::string cut = good.substr(0, good.size() / 2);
  std::string refused = good;
  refused.replace(refused.find("<CustomerAdd>", refused.size() / 2), 13, "<Oops/><Other>");
  refused.replace(refused.find("</CustomerAdd>", refused.size() / 2), 14, "</Other>");

  const std::vector<ImportKind> kinds = {
      {"file", true, [](auto&) {}, good, 1000},
      {"text", false, [](auto&) {}, good, 1000},
      {"company not empty", true,
       [](auto& sim) {
         for (int i = 0; i < 4; ++i) sim.company().AddAccount(L"Account " + std::to_wstring(i));
       },
       good, 1009},
      {"cut inside an element", false, [](auto&) {}, cut, 1009},
      {"NUL between elements", true, [](auto&) {}, withNul, 1009},
      {"request refused under stopOnError", false, [](auto&) {}, refused, 1009},
      {"second chunk refused", true, FailCall(L"SubmitRequest", 3), good, 1009},
      {"Connect refused", false, FailCall(L"Connect", 1), good, 1000},
      {"StartSession refused", true, FailCall(L"StartSession", 1), good, 1009},
      {"version read fails", false, FailCall(L"GetVersionSecond", 2), good, 1009},
  };
  std::vector<std::unique_ptr<zb_test::TempFile>> files;
  for (const auto& kind : kinds)
    files.push_back(std::make_unique<zb_test::TempFile>(kind.document));
  std::vector<std::wstring> texts;
  for (const auto& kind : kinds) texts.emplace_back(kind.document.begin(), kind.document.end());

  auto simulator = zsim::Simulator::Start();
  const int imports = SoakImports();
  std::vector<zb_test::ProcessFigures> samples;
  std::printf("%8s %8s %12s %12s %8s\n", "imports", "handles", "commit KiB", "virtual KiB",
              "threads");
  for (int i = 0; i < imports; ++i) {
    const size_t k = static_cast<size_t>(i) % kinds.size();
    const ImportKind& kind = kinds[k];
    // A new company and a fresh journal, so that the product's own state
    // does not grow with the run.
    simulator->company() = zsim::Company::MakeNew();
    simulator->faults() = zsim::Faults();
    simulator->ClearJournal();
    kind.arrange(*simulator);
    wchar_t* responses = nullptr;
    const int result =
        kind.fromFile
            ? dll_.exportFileToDesktop(13, 0, 0, kText1, kText2, files[k]->c_path(), kLabel,
                                       &RecordProgress, &responses)
            : dll_.exportXmlToDesktop(13, 0, 0, kText1, kText2, &texts[k][0], kLabel, &responses);
    if (result == 1000) SysFreeString(responses);
    if (result != kind.result || simulator->open_sessions() != 0 ||
        simulator->live_objects() != 0) {
      ADD_FAILURE() << "import " << i << " (" << kind.name << ") gave " << result
                    << ", sessions left open " << simulator->open_sessions();
      break;
    }
    if ((i + 1) % kSampleEvery == 0) {
      samples.push_back(zb_test::ReadProcessFigures());
      const auto& s = samples.back();
      std::printf("%8d %8zu %12llu %12llu %8zu\n", i + 1, s.handles,
                  static_cast<unsigned long long>(s.commit / 1024),
                  static_cast<unsigned long long>(s.virtualSize / 1024), s.threads);
      std::fflush(stdout);
    }
  }
  ASSERT_GT(samples.size(), static_cast<size_t>(kWarmUp / kSampleEvery));
  const zb_test::ProcessFigures& warm = samples[kWarmUp / kSampleEvery - 1];
  for (size_t s = kWarmUp / kSampleEvery; s < samples.size(); ++s) {
    SCOPED_TRACE("after " + std::to_string((s + 1) * kSampleEvery) + " imports");
    EXPECT_LE(samples[s].handles, warm.handles);
    EXPECT_LE(samples[s].commit, warm.commit + kHeapCommitStep);
    EXPECT_LE(samples[s].virtualSize, warm.virtualSize);
    EXPECT_LE(samples[s].threads, warm.threads);
  }
}

}  // namespace
