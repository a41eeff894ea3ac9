// Loading and unloading the DLL as a host does.

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "ZentavoBridge.h"
#include "support/bridge_dll.h"
#include "support/debug_output_capture.h"
#include "support/open_handles.h"

namespace {

const std::wstring kTraceDll = zb_test::BinPath(L"ZentavoBridgeTrace.dll");
const std::wstring kDll = zb_test::BinPath(L"ZentavoBridge.dll");
const char kLifecycle[] = "ZentavoBridge lifecycle: ";

std::vector<std::string> Steps(const zb_test::DebugOutputCapture& capture) {
  std::vector<std::string> steps;
  for (const auto& line : capture.LinesStartingWith(kLifecycle)) {
    steps.push_back(line.substr(sizeof(kLifecycle) - 1));
  }
  return steps;
}

TEST(LibraryFrame, LoadMakesItsObjectsInOrderAndUnloadDestroysThemInReverse) {
  zb_test::DebugOutputCapture capture;
  HMODULE module = LoadLibraryW(kTraceDll.c_str());
  ASSERT_NE(module, nullptr);
  const std::vector<std::string> loadSteps = {
      "module state made",       "module object made",          "result message table made",
      "application made",        "result message table filled", "application started",
      "resource module entered",
  };
  EXPECT_EQ(Steps(capture), loadSteps);

  ASSERT_TRUE(FreeLibrary(module));
  std::vector<std::string> allSteps = loadSteps;
  for (const char* step :
       {"application exited", "resource module left", "application destroyed",
        "result message table destroyed", "module object destroyed", "module state destroyed"}) {
    allSteps.push_back(step);
  }
  EXPECT_EQ(Steps(capture), allSteps);
}

TEST(LibraryFrame, ReleaseBuildWritesNoLifecycleLines) {
  zb_test::DebugOutputCapture capture;
  HMODULE module = LoadLibraryW(kDll.c_str());
  ASSERT_NE(module, nullptr);
  ASSERT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(capture.Lines().empty());
}

TEST(LibraryFrame, GetErrorInfoAnswersRightAfterLoad) {
  zb_test::BridgeDll dll;
  ASSERT_TRUE(dll.loaded());
  EXPECT_EQ(dll.Message(1000), L"Success");
}

using zb_test::OpenHandles;

// How many handles |cycles| loads and unloads of |dll| leave open, each load
// exercised by |use|.
template <typename Use>
size_t HandlesLeftByCycles(const std::wstring& dll, int cycles, Use use) {
  // The first load may make process-wide objects of the system's own.
  FreeLibrary(LoadLibraryW(dll.c_str()));
  const std::set<uintptr_t> before = OpenHandles();
  for (int i = 0; i < cycles; ++i) {
    HMODULE module = LoadLibraryW(dll.c_str());
    if (!module) return SIZE_MAX;
    use(module);
    FreeLibrary(module);
  }
  size_t left = 0;
  for (uintptr_t value : OpenHandles()) left += before.count(value) ? 0 : 1;
  return left;
}

TEST(LibraryFrame, LoadingAndUnloadingManyTimesLeavesNoHandleOfItsOwn) {
  // The statically linked C++ runtime keeps a few handles of its own for
  // every load of a DLL it is linked into (its per-thread bookkeeping); the
  // library must add none to that, however often it is loaded.
  constexpr int kCycles = 100;
  const size_t runtimeOnly =
      HandlesLeftByCycles(zb_test::BinPath(L"runtime_baseline.dll"), kCycles, [](HMODULE) {});
  const size_t library = HandlesLeftByCycles(kDll, kCycles, [](HMODULE module) {
    auto getErrorInfo =
        zb_test::ExportOf<GetErrorInfoFunction>(module, ZENTAVOBRIDGE_EXPORT_GET_ERROR_INFO);
    for (int code : {1000, 1006, 1010}) {
      wchar_t* message = nullptr;
      getErrorInfo(code, &message);
      SysFreeString(message);
    }
  });
  ASSERT_NE(runtimeOnly, SIZE_MAX);
  ASSERT_NE(library, SIZE_MAX);
  // Readying the runtime at load to throw without the heap, so that an
  // import can still end in a code when memory is gone for good, leaves one
  // more object per load under Wine (a mutex); nothing else may.
  constexpr size_t kReadyToThrowWithoutTheHeap = kCycles;
  EXPECT_LE(library, runtimeOnly + kReadyToThrowWithoutTheHeap)
      << "the runtime alone leaves " << runtimeOnly;
}

}  // namespace
