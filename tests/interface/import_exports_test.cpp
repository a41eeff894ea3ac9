// The two import exports as a host calls them, through the loaded DLL,
// against the simulated product; and the boundary that turns failures into
// result codes.

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "interface/import_boundary.h"
#include "platform/failures.h"
#include "product/desktop_sdk.h"
#include "session/import_test_support.h"
#include "support/bridge_dll.h"
#include "support/debug_output_capture.h"

namespace {

using zb_test::AddRequestsDocument;
using zb_test::NumberedCustomers;
using zb_test::RecordsOf;
using zb_test::TempFile;
using zb_test::Utf8;

constexpr char kUnknownLine[] = "Exception in ExportFile: Dont know which one";

// The boundary, one exception kind at a time.

struct BoundaryCase {
  const char* name;
  std::function<zb::ResultCode()> work;
  zb::ResultCode expected;
  std::vector<std::string> lines;  // of the file export
};

TEST(ImportBoundaryTest, TurnsEachKindOfExceptionIntoItsCode) {
  const BoundaryCase kCases[] = {
      {"returns normally", [] { return zb::kResultSdkTooOld; }, 1006, {}},
      {"standard exception",
       []() -> zb::ResultCode { throw std::runtime_error("map<K, T>::at"); },
       1007,
       {"Exception1 in ExportFile: map<K, T>::at"}},
      {"standard exception with an empty text",
       []() -> zb::ResultCode { throw std::logic_error(""); },
       1007,
       {"Exception1 in ExportFile: "}},
      {"length error",
       [] { return static_cast<zb::ResultCode>(std::string().at(3)); },
       1007,
       {}},  // the text is the runtime's own; checked below
      {"out of memory, standard",
       []() -> zb::ResultCode { throw std::bad_alloc(); },
       1009,
       {kUnknownLine}},
      {"out of memory, array length",
       []() -> zb::ResultCode { throw std::bad_array_new_length(); },
       1009,
       {kUnknownLine}},
      {"out of memory, class library",
       []() -> zb::ResultCode { zb::ThrowMemoryException(); },
       1009,
       {kUnknownLine}},
      {"template library",
       []() -> zb::ResultCode { throw zb::AtlException(E_FAIL); },
       1008,
       {"Exception in ExportFile: ATL"}},
      {"narrow message",
       []() -> zb::ResultCode { throw zb::NarrowFailure{"Internal error: x"}; },
       1009,
       {kUnknownLine}},
      {"wide message",
       []() -> zb::ResultCode { throw zb::WideFailure{L"Internal error: y"}; },
       1009,
       {kUnknownLine}},
      {"COM error",
       []() -> zb::ResultCode { throw zb::ComError(E_FAIL, nullptr, IID_SdkRequestService); },
       1009,
       {kUnknownLine}},
      {"anything else", []() -> zb::ResultCode { throw 42; }, 1009, {kUnknownLine}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    {
      zb_test::DebugOutputCapture capture;
      EXPECT_EQ(zb::RunAtImportBoundary(zb::BoundaryDebugLine::ExportFile, row.work), row.expected);
      const auto lines = capture.Lines();
      if (std::string(row.name) == "length error") {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Exception1 in ExportFile: ", 0), 0u);
        EXPECT_GT(lines[0].size(), std::string("Exception1 in ExportFile: ").size());
      } else {
        EXPECT_EQ(lines, row.lines);
      }
    }
    zb_test::DebugOutputCapture capture;
    EXPECT_EQ(zb::RunAtImportBoundary(zb::BoundaryDebugLine::None, row.work), row.expected);
    EXPECT_TRUE(capture.Lines().empty());
  }
}

// The exports through the DLL.

std::vector<std::pair<int, unsigned long>> g_progress;
void __stdcall RecordProgress(int percent, unsigned long count) {
  g_progress.emplace_back(percent, count);
}

wchar_t kText1[] = L"Migration Tool";
wchar_t kText2[] = L"{connect}";
wchar_t kLabel[] = L"Importing customers";

class ImportExportsTest : public zb_test::ProductTest {
 protected:
  void SetUp() override {
    ProductTest::SetUp();
    ASSERT_TRUE(dll_.loaded());
    g_progress.clear();
  }

  int ExportFile(wchar_t* path, wchar_t** responses, wchar_t* label = kLabel,
                 ProgressCallback progress = &RecordProgress, short first = 13) {
    return dll_.exportFileToDesktop(first, 0, 0, kText1, kText2, path, label, progress, responses);
  }
  int ExportText(const std::wstring& text, wchar_t** responses, short first = 13) {
    std::wstring copy = text;
    return dll_.exportXmlToDesktop(first, 0, 0, kText1, kText2, &copy[0], kLabel, responses);
  }

  zb_test::BridgeDll dll_;
};

TEST_F(ImportExportsTest, GivesOneCodeForEveryWayAnImportEnds) {
  const std::string fiveCustomers = Utf8(AddRequestsDocument(NumberedCustomers(5)));
  const std::string noHeader = "<?xml version=\"1.0\" ?><ZVXML><ZVXMLMsgsRs></ZVXMLMsgsRs></ZVXML>";
  const struct {
    const char* name;
    std::function<void(zsim::SimulatorOptions&)> arrange;
    std::optional<std::string> bytes;  // nullopt: a file that does not exist
    short first;
    int expected;
    size_t records;
    bool connectCalled;
  } kCases[] = {
      {"success", [](auto&) {}, fiveCustomers, 13, 1000, 5, true},
      {"no window", [](auto& o) { o.openWindow = false; }, fiveCustomers, 13, 1001, 0, false},
      {"older SDK", [](auto&) {}, fiveCustomers, 14, 1006, 0, false},
      {"no service", [](auto& o) { o.faults.createServiceFailure = E_FAIL; }, fiveCustomers, 13,
       1006, 0, false},
      {"version read fails", [](auto& o) { o.faults.failVersionComponent = 1; }, fiveCustomers, 13,
       1009, 0, false},
      {"company with four accounts",
       [](auto& o) {
         o.company = zsim::Company();
         for (int i = 0; i < 4; ++i) o.company.AddAccount(L"Account " + std::to_wstring(i));
       },
       fiveCustomers, 13, 1009, 0, true},
      {"missing file", [](auto&) {}, std::nullopt, 13, 1009, 0, false},
      {"empty file", [](auto&) {}, std::string(), 13, 1009, 0, false},
      {"no header", [](auto&) {}, noHeader, 13, 1009, 0, false},
      {"refused with error information", [](auto& o) { o.faults.failSubmissionNumber = 2; },
       fiveCustomers, 13, 1009, 0, true},
      {"refused without error information",
       [](auto& o) {
         o.faults.failSubmissionNumber = 2;
         o.faults.submissionErrorInfo = false;
       },
       fiveCustomers, 13, 1009, 0, true},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    for (const bool fromFile : {true, false}) {
      SCOPED_TRACE(fromFile ? "file" : "text");
      if (!fromFile && !row.bytes) continue;
      zsim::SimulatorOptions options;
      row.arrange(options);
      Start(options);
      wchar_t untouched[] = L"host";
      wchar_t* responses = untouched;
      int result = 0;
      zb_test::DebugOutputCapture capture;
      if (fromFile) {
        if (row.bytes) {
          TempFile file(*row.bytes);
          result = ExportFile(file.c_path(), &responses, kLabel, &RecordProgress, row.first);
        } else {
          wchar_t missing[] = L"C:\\no\\such\\folder\\request.xml";
          result = ExportFile(missing, &responses, kLabel, &RecordProgress, row.first);
        }
      } else {
        std::wstring text(row.bytes->begin(), row.bytes->end());  // ASCII
        result = ExportText(text, &responses, row.first);
      }
      EXPECT_EQ(result, row.expected);
      EXPECT_EQ(sim().company().records().size(), row.records);
      EXPECT_EQ(sim().JournalOf(L"Connect").size(), row.connectCalled ? 1u : 0u);
      if (row.expected == 1001) {
        EXPECT_EQ(sim().objects_created(), 0);
      }
      if (row.connectCalled) {
        // However it ended, the session was stopped and the connection closed.
        EXPECT_EQ(sim().JournalOf(L"StopSession").size(), 1u);
        EXPECT_EQ(sim().JournalOf(L"Disconnect").size(), 1u);
      }
      if (row.expected == 1000) {
        ASSERT_NE(responses, untouched);
        ASSERT_NE(responses, nullptr);
        EXPECT_EQ(SysStringLen(responses), 0u);
        SysFreeString(responses);
      } else {
        EXPECT_EQ(responses, untouched);
      }
      // Only a failed file import says so to a debugger.
      const std::vector<std::string> expectedLines = fromFile && row.expected == 1009
                                                         ? std::vector<std::string>{kUnknownLine}
                                                         : std::vector<std::string>{};
      EXPECT_EQ(capture.LinesStartingWith("Exception"), expectedLines);
      TearDown();
    }
  }
}

TEST_F(ImportExportsTest, ANullPathFailsToOpen) {
  Start();
  zb_test::DebugOutputCapture capture;
  EXPECT_EQ(ExportFile(nullptr, nullptr), 1009);
  EXPECT_EQ(capture.LinesStartingWith("Exception"), std::vector<std::string>{kUnknownLine});
  EXPECT_EQ(sim().objects_created(), 1);  // only the readiness check's service
}

TEST_F(ImportExportsTest, AFailureOnTheSecondChunkKeepsTheFirstAndReportedIt) {
  zsim::SimulatorOptions options;
  options.faults.failSubmissionNumber = 3;
  Start(options);
  const auto adds = NumberedCustomers(250);
  TempFile file(Utf8(AddRequestsDocument(adds)));
  EXPECT_EQ(ExportFile(file.c_path(), nullptr), 1009);
  EXPECT_EQ(sim().company().records(),
            RecordsOf(std::vector<std::wstring>(adds.begin(), adds.begin() + 100)));
  ASSERT_EQ(g_progress.size(), 1u);
  EXPECT_EQ(g_progress[0].second, 100u);
}

TEST_F(ImportExportsTest, ReportsProgressThatFollowsTheFile) {
  Start();
  TempFile file(Utf8(AddRequestsDocument(NumberedCustomers(250))));
  EXPECT_EQ(ExportFile(file.c_path(), nullptr), 1000);
  ASSERT_EQ(g_progress.size(), 3u);
  const unsigned long kCounts[] = {100, 200, 251};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g_progress[i].second, kCounts[i]);
    if (i > 0) {
      EXPECT_GE(g_progress[i].first, g_progress[i - 1].first);
    }
  }
  // The trailer is left unread: a whole document ends just below 100.
  EXPECT_GE(g_progress[2].first, 95);
  EXPECT_LT(g_progress[2].first, 100);

  wchar_t empty[] = L"";
  for (wchar_t* label : {static_cast<wchar_t*>(nullptr), empty}) {
    g_progress.clear();
    EXPECT_EQ(ExportFile(file.c_path(), nullptr, label), 1000);
    EXPECT_TRUE(g_progress.empty());
  }
  EXPECT_EQ(ExportFile(file.c_path(), nullptr, kLabel, nullptr), 1000);  // no callback: fine
}

TEST_F(ImportExportsTest, ANullResponsesSlotIsNotWrittenThrough) {
  Start();
  const auto adds = NumberedCustomers(3);
  TempFile file(Utf8(AddRequestsDocument(adds)));
  EXPECT_EQ(ExportFile(file.c_path(), nullptr), 1000);
  EXPECT_EQ(ExportText(AddRequestsDocument(adds), nullptr), 1000);
  auto twice = RecordsOf(adds);
  const auto once = twice;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(sim().company().records(), twice);
}

TEST_F(ImportExportsTest, TextOutsideTheAnsiCodePageArrivesUnchanged) {
  Start();
  const std::vector<std::wstring> adds = {
      zb_test::CustomerAdd(1, L"\u0391\u03b8\u03b7\u03bd\u03ac"),
      zb_test::CustomerAdd(2, L"\u6771\u4eac\u5546\u4e8b"),
      zb_test::CustomerAdd(3, L"Rocket \U0001F680 Ltd"),
  };
  wchar_t* responses = nullptr;
  EXPECT_EQ(ExportText(AddRequestsDocument(adds), &responses), 1000);
  SysFreeString(responses);
  EXPECT_EQ(sim().company().records(), RecordsOf(adds));

  // The same from a UTF-8 file, with and without a byte order mark.
  TempFile marked("\xEF\xBB\xBF" + Utf8(AddRequestsDocument(adds)));
  TempFile declared(Utf8(AddRequestsDocument(adds, L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>")));
  EXPECT_EQ(ExportFile(marked.c_path(), nullptr), 1000);
  EXPECT_EQ(ExportFile(declared.c_path(), nullptr), 1000);
  const auto records = sim().company().records();
  ASSERT_EQ(records.size(), 3 * adds.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i], RecordsOf(adds)[i % adds.size()]) << i;
  }
}

TEST_F(ImportExportsTest, RefusesAnUnpairedSurrogate) {
  Start();
  wchar_t untouched[] = L"host";
  wchar_t* responses = untouched;
  EXPECT_EQ(
      ExportText(AddRequestsDocument({zb_test::CustomerAdd(1, L"Half \xD83D pair")}), &responses),
      1009);
  EXPECT_EQ(responses, untouched);
  EXPECT_TRUE(sim().company().records().empty());
}

TEST_F(ImportExportsTest, ImportsAFewThousandRecordsInOrderFromAFileAndFromText) {
  const auto adds = NumberedCustomers(3500);
  const std::wstring document = AddRequestsDocument(adds);
  {
    Start();
    TempFile file(Utf8(document));
    wchar_t* responses = nullptr;
    EXPECT_EQ(ExportFile(file.c_path(), &responses), 1000);
    ASSERT_NE(responses, nullptr);
    EXPECT_EQ(SysStringLen(responses), 0u);
    SysFreeString(responses);
    EXPECT_EQ(sim().company().records(), RecordsOf(adds));
    EXPECT_EQ(sim().submissions(), 1u + 35u);
    EXPECT_EQ(g_progress.size(), 35u);
    TearDown();
  }
  Start();
  wchar_t* responses = nullptr;
  EXPECT_EQ(ExportText(document, &responses), 1000);
  ASSERT_NE(responses, nullptr);
  EXPECT_EQ(SysStringLen(responses), 0u);
  SysFreeString(responses);
  EXPECT_EQ(sim().company().records(), RecordsOf(adds));
  EXPECT_EQ(sim().submissions(), 1u + 35u);
}

TEST_F(ImportExportsTest, TheTextExportWritesNoDebugLine) {
  Start();
  zb_test::DebugOutputCapture capture;
  EXPECT_EQ(ExportText(L"no request document at all", nullptr), 1009);
  EXPECT_EQ(dll_.exportXmlToDesktop(13, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1009);
  EXPECT_TRUE(capture.LinesStartingWith("Exception").empty());
}

}  // namespace
