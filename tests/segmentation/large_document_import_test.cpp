// Documents as large as the library accepts, imported through the DLL by a
// host built without the large-address flag, as most migration tools are:
// the whole of such a host's address space is 2 GiB, which a request file of
// 2 GiB - 1 bytes could never be mapped into. The simulated product answers
// at once, so the time goes to writing the file and to the library's own
// reading of it.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/scoped_resource.h"
#include "support/bridge_dll.h"
#include "support/large_document.h"
#include "support/product_test.h"
#include "support/progress_recorder.h"

namespace {

using zb_test::GeneratedDocument;
using zb_test::kEndBytes;
using zb_test::kHeaderBytes;
using zb_test::Layout;
using zb_test::WriteDocument;

bool IsLargeAddressAware() {
  const auto* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return (nt->FileHeader.Characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE) != 0;
}

// A file for one test in the temporary folder, removed when it goes.
struct TemporaryPath {
  std::wstring path;
  TemporaryPath() {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    path = std::wstring(folder) + L"zb_large_document_" + std::to_wstring(GetCurrentProcessId()) +
           L".xml";
  }
  TemporaryPath(const TemporaryPath&) = delete;
  TemporaryPath& operator=(const TemporaryPath&) = delete;
  ~TemporaryPath() { DeleteFileW(path.c_str()); }
};

class LargeDocumentImportTest : public zb_test::ProductTest {
 protected:
  void SetUp() override {
    ProductTest::SetUp();
    ASSERT_FALSE(IsLargeAddressAware()) << "the test host must be a plain 32-bit one";
    ASSERT_TRUE(dll_.loaded());
    zsim::SimulatorOptions options;
    options.faults.fastMode = true;
    Start(std::move(options));
  }

  zb_test::BridgeDll dll_;
};

class LargeFileImportTest : public LargeDocumentImportTest,
                            public ::testing::WithParamInterface<int64_t> {};

TEST_P(LargeFileImportTest, ImportsInAPlainThirtyTwoBitHost) {
  const GeneratedDocument document = Layout(GetParam());
  wchar_t folder[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
  std::wstring path = std::wstring(folder) + L"zb_large_document_" +
                      std::to_wstring(GetCurrentProcessId()) + L".xml";
  struct Removal {
    const std::wstring& path;
    ~Removal() { DeleteFileW(path.c_str()); }
  } removal{path};
  if (!WriteDocument(path, document)) GTEST_SKIP() << "the disk cannot hold the document";

  wchar_t label[] = L"large";
  wchar_t* responses = nullptr;
  zb_test::ProgressRecorder progress;
  const int result = dll_.exportFileToDesktop(13, 0, 0, nullptr, nullptr, &path[0], label,
                                              progress.callback(), &responses);
  SysFreeString(responses);
  ASSERT_EQ(result, 1000);

  const int64_t chunks = (document.elements + 99) / 100;
  // The account query, then every chunk.
  EXPECT_EQ(static_cast<int64_t>(sim().JournalOf(L"SubmitRequest").size()), chunks + 1);
  ASSERT_EQ(static_cast<int64_t>(progress.calls().size()), chunks);
  // The last chunk ends at the "</" of the block's end, after an attempt of
  // its own unless it was full; the percent is of all the file's bytes.
  const bool lastFull = document.elements % 100 == 0;
  const int64_t readAtLast =
      lastFull ? document.size - kEndBytes - document.padding : document.size - kEndBytes + 4;
  EXPECT_EQ(progress.calls().back().count,
            static_cast<unsigned long>(document.elements + (lastFull ? 0 : 1)));
  EXPECT_EQ(progress.calls().back().percent, readAtLast * 100 / document.size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeFileImportTest,
                         ::testing::Values(int64_t{3} << 29, (int64_t{1} << 31) - 1),
                         [](const ::testing::TestParamInfo<int64_t>& info) {
                           return std::to_string(info.param) + "_bytes";
                         });

// Damage in the last bytes of a document as large as a plain host can take
// is found by the first pass, which reads the whole file in constant
// memory: nothing reaches the product, not even the account query.
TEST_F(LargeDocumentImportTest, ADocumentCutShortAtItsEndSubmitsNothing) {
  const GeneratedDocument document = Layout(int64_t{3} << 29);
  TemporaryPath file;
  if (!WriteDocument(file.path, document, false)) {
    GTEST_SKIP() << "the disk cannot hold the document";
  }
  wchar_t label[] = L"large";
  wchar_t* responses = nullptr;
  zb_test::ProgressRecorder progress;
  EXPECT_EQ(dll_.exportFileToDesktop(13, 0, 0, nullptr, nullptr, &file.path[0], label,
                                     progress.callback(), &responses),
            1009);
  EXPECT_EQ(responses, nullptr);
  EXPECT_TRUE(sim().JournalOf(L"SubmitRequest").empty());
  EXPECT_TRUE(sim().JournalOf(L"StartSession").empty());
  EXPECT_TRUE(progress.calls().empty());
}

// The host's text stays the only copy of it: the library converts it a
// window at a time.
TEST_F(LargeDocumentImportTest, ImportsATextOf256MebicharactersInAPlainThirtyTwoBitHost) {
  constexpr int64_t kCharacters = int64_t{256} << 20;
  const GeneratedDocument document = Layout(kCharacters);
  std::wstring text;
  text.reserve(static_cast<size_t>(kCharacters));
  text.append(zb_test::kHeader, zb_test::kHeader + kHeaderBytes);
  std::wstring element(zb_test::kElement, zb_test::kElement + zb_test::kElementBytes);
  for (int64_t i = 0; i < document.elements; ++i) text += element;
  text.append(static_cast<size_t>(document.padding), L' ');
  text.append(zb_test::kEnd, zb_test::kEnd + kEndBytes);
  ASSERT_EQ(static_cast<int64_t>(text.size()), kCharacters);

  wchar_t label[] = L"large";
  wchar_t* responses = nullptr;
  const int result =
      dll_.exportXmlToDesktop(13, 0, 0, nullptr, nullptr, &text[0], label, &responses);
  SysFreeString(responses);
  ASSERT_EQ(result, 1000);
  EXPECT_EQ(static_cast<int64_t>(sim().JournalOf(L"SubmitRequest").size()),
            (document.elements + 99) / 100 + 1);
}

}  // namespace
