// The two import exports as a host calls them, through the loaded DLL,
// against the simulated product; and the boundary that turns failures into
// result codes.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "import_report.h"
#include "interface/import_boundary.h"
#include "platform/com_apartment.h"
#include "platform/failures.h"
#include "product/desktop_sdk.h"
#include "support/bridge_dll.h"
#include "support/debug_output_capture.h"
#include "support/import_endings.h"
#include "support/product_test.h"
#include "support/progress_recorder.h"
#include "support/request_documents.h"
#include "support/row_names.h"
#include "support/temp_file.h"

namespace {

using zb_test::AddRequestsDocument;
using zb_test::FileArgument;
using zb_test::kUnknownExceptionLine;
using zb_test::NumberedCustomers;
using zb_test::RecordsOf;
using zb_test::TempFile;
using zb_test::TextArgument;
using zb_test::Utf8;

// The boundary, one exception kind at a time.

struct BoundaryCase {
  const char* name;
  // Runs twice for each row, once with the debug line wanted and once without, so it must end the
  // same way each time and keep no state between runs.
  std::function<zb::ResultCode()> work;
  zb::ResultCode expected;
  // The lines of the file export. With |wholeLines| off, each line need only
  // begin with the text given and go on past it: the rest is the runtime's
  // own text, which differs between runtimes.
  std::vector<std::string> lines;
  bool wholeLines;
};

// Runs each row's work inside the boundary and checks the code and the debugger output. The memory
// exceptions are the rows to watch: std::bad_alloc derives from std::exception, yet it must give
// 1009 and the unknown-exception line, not 1007 and its own text. A handler for the general class
// placed ahead of the one for memory would break those rows.
TEST(ImportBoundaryTest, TurnsEachKindOfExceptionIntoItsCode) {
  const BoundaryCase kCases[] = {
      {"returns normally", [] { return zb::kResultSdkTooOld; }, 1006, {}, true},
      {"standard exception",
       []() -> zb::ResultCode { throw std::runtime_error("map<K, T>::at"); },
       1007,
       {"Exception1 in ExportFile: map<K, T>::at"},
       true},
      {"standard exception with an empty text",
       []() -> zb::ResultCode { throw std::logic_error(""); },
       1007,
       {"Exception1 in ExportFile: "},
       true},
      {"out of range, in the runtime's words",
       [] { return static_cast<zb::ResultCode>(std::string().at(3)); },
       1007,
       {"Exception1 in ExportFile: "},
       false},
      {"out of memory, standard",
       []() -> zb::ResultCode { throw std::bad_alloc(); },
       1009,
       {kUnknownExceptionLine},
       true},
      {"out of memory, array length",
       []() -> zb::ResultCode { throw std::bad_array_new_length(); },
       1009,
       {kUnknownExceptionLine},
       true},
      {"out of memory, class library",
       []() -> zb::ResultCode { zb::ThrowMemoryException(); },
       1009,
       {kUnknownExceptionLine},
       true},
      {"template library",
       []() -> zb::ResultCode { throw zb::AtlException(E_FAIL); },
       1008,
       {"Exception in ExportFile: ATL"},
       true},
      {"narrow failure",
       []() -> zb::ResultCode { throw zb::NarrowFailure{"Internal error: x"}; },
       1009,
       {kUnknownExceptionLine},
       true},
      {"narrow failure with a byte offset",
       []() -> zb::ResultCode {
         // The byte offset must change neither the code nor the line, so this row expects the same
         // as the one without it.
         throw zb::NarrowFailure{"Internal error: x", 42};
       },
       1009,
       {kUnknownExceptionLine},
       true},
      {"wide failure",
       []() -> zb::ResultCode { throw zb::WideFailure{L"Internal error: y"}; },
       1009,
       {kUnknownExceptionLine},
       true},
      {"COM error",
       []() -> zb::ResultCode { throw zb::ComError(E_FAIL, nullptr, IID_SdkRequestService); },
       1009,
       {kUnknownExceptionLine},
       true},
      {"anything else", []() -> zb::ResultCode { throw 42; }, 1009, {kUnknownExceptionLine}, true},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    {
      // The inner block ends this capture before the second run starts one of its own, which keeps
      // the two runs' lines apart.
      zb_test::DebugOutputCapture capture;
      EXPECT_EQ(zb::RunAtImportBoundary(zb::BoundaryDebugLine::ExportFile, row.work), row.expected);
      const auto lines = capture.Lines();
      if (row.wholeLines) {
        EXPECT_EQ(lines, row.lines);
      } else {
        // Stops the test on a mismatch, because the loop below indexes both vectors by the same
        // position.
        ASSERT_EQ(lines.size(), row.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
          // With a start position of 0, rfind can match only at the very beginning, so this is a
          // prefix test.
          EXPECT_EQ(lines[i].rfind(row.lines[i], 0), 0u) << lines[i];
          EXPECT_GT(lines[i].size(), row.lines[i].size()) << lines[i];
        }
      }
    }
    zb_test::DebugOutputCapture capture;
    // Asking for no debug line must silence the output only; the code stays the one the first run
    // gave.
    EXPECT_EQ(zb::RunAtImportBoundary(zb::BoundaryDebugLine::None, row.work), row.expected);
    EXPECT_TRUE(capture.Lines().empty());
  }
}

// The exports through the DLL.

wchar_t kText1[] = L"Migration Tool";
// Plain arrays rather than literals, because the exports take their texts as non-const wchar_t
// pointers.
wchar_t kText2[] = L"{connect}";
wchar_t kLabel[] = L"Importing customers";
// Equal to the simulated product's version: every component is compared.
constexpr zb::RequiredVersion kEqualVersion{13, 0, 0};

// Calls the file export with the shared texts. The path comes early here and the responses slot
// precedes the callback, while the export itself takes them in the order path, label, progress,
// responses.
int ExportFile(const zb_test::BridgeDll& dll, wchar_t* path, wchar_t** responses,
               ProgressCallback progress, wchar_t* label = kLabel,
               const zb::RequiredVersion& required = kEqualVersion) {
  return dll.exportFileToDesktop(required.first, required.second, required.third, kText1, kText2,
                                 path, label, progress, responses);
}

// Calls the text export, passing null on as null. An empty text still goes in as a valid pointer
// to a terminator, so the rows for null and for empty text reach the library as different
// arguments.
int ExportText(const zb_test::BridgeDll& dll, const wchar_t* text, wchar_t** responses,
               const zb::RequiredVersion& required = kEqualVersion) {
  // The export wants a writable buffer, so the caller's const text is copied; the copy lives until
  // the call has returned.
  std::wstring copy = text ? text : L"";
  return dll.exportXmlToDesktop(required.first, required.second, required.third, kText1, kText2,
                                text ? &copy[0] : nullptr, kLabel, responses);
}

// The cause of every row of the shared table of import endings: a new row
// without one fails here until it is given its cause.
const std::map<std::string, int>& CauseOfRow() {
  // Built once, at the first call. The keys must match the names in the shared table letter for
  // letter, since ExpectRowsReport looks a row up by its name.
  static const std::map<std::string, int> kCauses = {
      {"completes", ZENTAVO_CAUSE_NONE},
      {"completes in chunks of a hundred", ZENTAVO_CAUSE_NONE},
      {"completes without a request element", ZENTAVO_CAUSE_NONE},
      {"connect refused, which is no failure", ZENTAVO_CAUSE_NONE},
      {"no window, file import", ZENTAVO_CAUSE_VERSION_OR_PRESENCE},
      {"no window, text import", ZENTAVO_CAUSE_VERSION_OR_PRESENCE},
      {"no service", ZENTAVO_CAUSE_VERSION_OR_PRESENCE},
      {"SDK older than required", ZENTAVO_CAUSE_VERSION_OR_PRESENCE},
      {"version read fails", ZENTAVO_CAUSE_PRODUCT_FAILED},
      {"session refused", ZENTAVO_CAUSE_PRODUCT_FAILED},
      {"connect refused, then a chunk refused without error information",
       ZENTAVO_CAUSE_REQUEST_REFUSED},
      {"session refused, then the query refused without error information",
       ZENTAVO_CAUSE_PRODUCT_FAILED},
      {"empty ticket", ZENTAVO_CAUSE_PRODUCT_FAILED},
      {"company not empty", ZENTAVO_CAUSE_COMPANY_NOT_NEW},
      {"account query refused", ZENTAVO_CAUSE_PRODUCT_FAILED},
      {"first chunk refused with a description", ZENTAVO_CAUSE_REQUEST_REFUSED},
      {"first chunk refused without error information", ZENTAVO_CAUSE_REQUEST_REFUSED},
      {"second chunk refused, the first kept", ZENTAVO_CAUSE_REQUEST_REFUSED},
      {"the product stops at a refused request, as the document asked",
       ZENTAVO_CAUSE_REQUEST_REFUSED},
      {"NUL byte between elements", ZENTAVO_CAUSE_DOCUMENT_DAMAGED},
      {"NUL byte inside an element", ZENTAVO_CAUSE_DOCUMENT_DAMAGED},
      {"NUL byte in the second chunk, nothing submitted", ZENTAVO_CAUSE_DOCUMENT_DAMAGED},
      {"cut between elements", ZENTAVO_CAUSE_DOCUMENT_DAMAGED},
      {"cut right after the header", ZENTAVO_CAUSE_DOCUMENT_DAMAGED},
      {"cut after exactly a hundred elements, nothing submitted", ZENTAVO_CAUSE_DOCUMENT_DAMAGED},
      {"missing file", ZENTAVO_CAUSE_REQUEST_FILE_UNREADABLE},
      {"null path", ZENTAVO_CAUSE_REQUEST_FILE_UNREADABLE},
      // Refused before a byte is read, in the words of a mapping that failed.
      {"empty file", ZENTAVO_CAUSE_REQUEST_FILE_UNREADABLE},
      {"empty text", ZENTAVO_CAUSE_DOCUMENT_DAMAGED},
      {"null text", ZENTAVO_CAUSE_DOCUMENT_DAMAGED},
      {"no header", ZENTAVO_CAUSE_DOCUMENT_DAMAGED},
      {"cut inside an element", ZENTAVO_CAUSE_DOCUMENT_DAMAGED},
      {"UTF-8 file with a Latin-1 byte", ZENTAVO_CAUSE_ENCODING},
      {"lone high surrogate", ZENTAVO_CAUSE_HOST_TEXT_INVALID},
      {"lone low surrogate", ZENTAVO_CAUSE_HOST_TEXT_INVALID},
      {"high surrogate before markup", ZENTAVO_CAUSE_HOST_TEXT_INVALID},
  };
  return kCauses;
}

// The import report of |row|'s import that returned |result|: its cause,
// its message as the library built it, and counts that agree with what the
// product holds and saw.
void ExpectRowsReport(const zb_test::BridgeDll& dll, const zb_test::ImportEnding& row, int result,
                      const zb_test::ProductScope& product) {
  const auto cause = CauseOfRow().find(row.name);
  // The iterator is dereferenced further down, so a missing row has to stop here. A fatal
  // assertion in this helper leaves only the helper; the calling test goes on with its remaining
  // checks.
  ASSERT_NE(cause, CauseOfRow().end()) << "give the row its cause in CauseOfRow";
  // Must be read before another import runs through the DLL, so that the report is that of the row
  // just run.
  const std::optional<zvimport::ImportReport> read =
      zvimport::ReadImportReport(dll.getImportReport);
  ASSERT_TRUE(read.has_value());
  const zvimport::ImportReport& report = *read;
  EXPECT_EQ(report.version, static_cast<unsigned>(ZENTAVO_IMPORT_REPORT_VERSION));
  EXPECT_EQ(report.result, result);
  EXPECT_EQ(report.cause, cause->second);
  if (row.ending == zb_test::Ending::Completes) {
    EXPECT_EQ(report.message, L"");
  } else if (row.ending == zb_test::Ending::ComError) {
    // Only the fixed opening is looked for with a COM error; the row's exact text is not compared.
    EXPECT_NE(report.message.find(L"Internal error: "), std::wstring::npos) << Utf8(report.message);
  } else if (!row.endsAtTheExport || row.result == 1009) {
    // Holds for rows that got past the export's own checks, and for those stopped at the export
    // with 1009. Rows stopped there with another code only have to give some message, which the
    // last branch checks.
    EXPECT_EQ(report.message, row.text);
  } else {
    EXPECT_FALSE(report.message.empty());
  }

  // What the product accepted is what the company holds; what reached it
  // is every chunk it was handed after the account query.
  EXPECT_EQ(report.elementsAccepted, static_cast<int>(row.records.size()));
  // A refused chunk counts as submitted but need not be accepted, so the two counts may differ in
  // this direction only.
  EXPECT_GE(report.elementsSubmitted, report.elementsAccepted);
  const size_t submissions = product.sim().JournalOf(L"SubmitRequest").size();
  // The first submission is the account query and no chunk: 4 submissions mean 3 chunks. With no
  // submission at all the count is 0, not -1.
  EXPECT_EQ(report.chunksSubmitted, submissions > 0 ? static_cast<int>(submissions) - 1 : 0);
  // A chunk holds at most a hundred elements, so 3 chunks allow up to 300 and a last chunk that is
  // not full still passes.
  EXPECT_LE(report.elementsSubmitted, report.chunksSubmitted * 100);
  if (row.result == 1000) {
    EXPECT_EQ(report.elementsSubmitted, report.elementsAccepted);
  }

  if (report.cause == ZENTAVO_CAUSE_DOCUMENT_DAMAGED) {
    // Byte offset and element index count from 0, line and column from 1. The value -1 stands for
    // no place, so these bounds also prove that a place was given.
    EXPECT_GE(report.damageByte, 0);
    EXPECT_GE(report.damageLine, 1);
    EXPECT_GE(report.damageColumn, 1);
    EXPECT_GE(report.damageElementIndex, 0);
  } else if (report.cause != ZENTAVO_CAUSE_ENCODING) {
    // Bytes foreign to the encoding have a place too; nothing else has.
    EXPECT_EQ(report.damageByte, -1);
  }
  // Without a refusal the chunk number is -1, as 0 could be taken for a chunk, and the list of
  // refusals is empty.
  if (report.cause != ZENTAVO_CAUSE_REQUEST_REFUSED) {
    EXPECT_EQ(report.refusedChunk, -1);
    EXPECT_TRUE(report.refusals.empty());
  }
}

// Each way an import ends, through whichever of the two exports the row
// names, each run against a product of its own.
class ImportEndingExportTest : public ::testing::TestWithParam<zb_test::ImportEnding> {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(apartment_.hr());
    ASSERT_TRUE(dll_.loaded());
  }

  // Turns the row's file argument into a path and runs the export on it. Null breaks out of the
  // switch to the call with a null path; NotRun would do the same, but the test skips such rows
  // before it gets here.
  int RunFileExport(const FileArgument& file, ProgressCallback progress, wchar_t** responses) {
    switch (file.kind) {
      case FileArgument::Kind::Written: {
        // The file must exist for as long as the export reads it. It is destroyed only after the
        // return expression has been evaluated, that is, after the import has ended.
        TempFile written(file.bytes);
        return ExportFile(dll_, written.c_path(), responses, progress, kLabel,
                          zb_test::kImportVersion);
      }
      case FileArgument::Kind::Missing: {
        wchar_t missing[] = L"C:\\no\\such\\folder\\request.xml";
        return ExportFile(dll_, missing, responses, progress, kLabel, zb_test::kImportVersion);
      }
      case FileArgument::Kind::Null:
      case FileArgument::Kind::NotRun:
        break;
    }
    return ExportFile(dll_, nullptr, responses, progress, kLabel, zb_test::kImportVersion);
  }

  int RunTextExport(const TextArgument& text, wchar_t** responses) {
    // Every kind but Given becomes a null text; the test filters out NotRun beforehand, which
    // leaves the null rows.
    return ExportText(dll_, text.kind == TextArgument::Kind::Given ? text.text.c_str() : nullptr,
                      responses, zb_test::kImportVersion);
  }

  // Declared before the DLL's holder and therefore destroyed after it, so COM stays initialised on
  // this thread until the holder is gone.
  zb::ComApartment apartment_;
  zb_test::BridgeDll dll_;
};

// Runs the row through each export it has a document for and compares everything a host or the
// product can see: code, report, debug lines, order of product calls, records, progress and the
// responses slot.
TEST_P(ImportEndingExportTest, GivesTheRowsCodeDebugLineAndReport) {
  const zb_test::ImportEnding& row = GetParam();
  for (const bool fromFile : {true, false}) {
    // A row may name a document for one export only. The other is marked NotRun and skipped, which
    // is not the same as a null argument: that one is run.
    const bool named = fromFile ? row.documents.file.kind != FileArgument::Kind::NotRun
                                : row.documents.text.kind != TextArgument::Kind::NotRun;
    if (!named) continue;
    SCOPED_TRACE(fromFile ? "file export" : "text export");
    zsim::SimulatorOptions options;
    row.arrange(options);
    // Created inside the loop, so the text export does not meet the records or the journal that
    // the file export left behind. The row's faults and settings must be in the options before
    // this line.
    const zb_test::ProductScope product(options);
    zb_test::ProgressRecorder recorder;
    wchar_t untouched[] = L"host";
    // The slot starts out pointing at the host's own text, which shows later whether the library
    // wrote to it: a failed import must leave this very pointer in place.
    wchar_t* responses = untouched;
    zb_test::DebugOutputCapture capture;

    const int result = fromFile ? RunFileExport(row.documents.file, recorder.callback(), &responses)
                                : RunTextExport(row.documents.text, &responses);
    EXPECT_EQ(result, row.result);
    ExpectRowsReport(dll_, row, result, product);
    // Only the file export tells a debugger, and never the failure's text.
    const std::vector<std::string> lines = fromFile && row.debugLine
                                               ? std::vector<std::string>{row.debugLine}
                                               : std::vector<std::string>{};
    EXPECT_EQ(capture.LinesStartingWith("Exception"), lines);

    // Past the export's own checks, the product sees the readiness check's
    // service first and then the import's.
    std::vector<std::wstring> journal;
    // Rows that end in the export's own checks list their whole journal themselves; for the others
    // the readiness check's calls are put in front.
    if (!row.endsAtTheExport) journal = zb_test::kReadinessOperations;
    journal.insert(journal.end(), row.journal.begin(), row.journal.end());
    EXPECT_EQ(product.Operations(), journal);
    EXPECT_EQ(product.sim().company().records(), row.records);
    // The text export has no callback to report to.
    EXPECT_EQ(recorder.counts(), fromFile ? row.progress : std::vector<unsigned long>{});
    if (row.result == 1000) {
      ASSERT_NE(responses, untouched);
      // Success hands out an empty string, never null. The length check could not show that, since
      // SysStringLen gives 0 for null too.
      ASSERT_NE(responses, nullptr);
      EXPECT_EQ(SysStringLen(responses), 0u);
      SysFreeString(responses);
    } else {
      EXPECT_EQ(responses, untouched);
    }
  }
}

// Makes one test for each row of the shared table, so a new row is run here without further code,
// provided CauseOfRow knows it.
INSTANTIATE_TEST_SUITE_P(Table, ImportEndingExportTest,
                         ::testing::ValuesIn(zb_test::ImportEndings()), zb_test::RowName());

class ImportExportsTest : public zb_test::ProductTest {
 protected:
  void SetUp() override {
    // The base fixture has to be set up first; the tests start their simulated product through it.
    ProductTest::SetUp();
    ASSERT_TRUE(dll_.loaded());
  }

  zb_test::BridgeDll dll_;
  zb_test::ProgressRecorder recorder_;
};

TEST_F(ImportExportsTest, ReportsProgressThatFollowsTheFile) {
  Start();
  TempFile file(Utf8(AddRequestsDocument(NumberedCustomers(250))));
  EXPECT_EQ(ExportFile(dll_, file.c_path(), nullptr, recorder_.callback()), 1000);
  const auto& calls = recorder_.calls();
  // One report for each of the three chunks, with running totals and not chunk sizes. The last
  // total is 251, one above the 250 customers written.
  EXPECT_EQ(recorder_.counts(), (std::vector<unsigned long>{100, 200, 251}));
  for (size_t i = 1; i < calls.size(); ++i) {
    // Equal neighbours are allowed, because two chunks may fall on the same whole percentage.
    EXPECT_GE(calls[i].percent, calls[i - 1].percent);
  }
  // The trailer is left unread: a whole document ends just below 100.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_GE(calls[2].percent, 95);
  EXPECT_LT(calls[2].percent, 100);

  wchar_t empty[] = L"";
  // A null label and an empty one both switch the progress reports off, although a callback is
  // given. The recorder is cleared before each run, so that calls from an earlier import are not
  // counted.
  for (wchar_t* label : {static_cast<wchar_t*>(nullptr), empty}) {
    recorder_.clear();
    EXPECT_EQ(ExportFile(dll_, file.c_path(), nullptr, recorder_.callback(), label), 1000);
    EXPECT_TRUE(recorder_.calls().empty());
  }
  EXPECT_EQ(ExportFile(dll_, file.c_path(), nullptr, nullptr), 1000);  // no callback: fine
}

TEST_F(ImportExportsTest, ANullResponsesSlotIsNotWrittenThrough) {
  Start();
  const auto adds = NumberedCustomers(3);
  TempFile file(Utf8(AddRequestsDocument(adds)));
  EXPECT_EQ(ExportFile(dll_, file.c_path(), nullptr, recorder_.callback()), 1000);
  EXPECT_EQ(ExportText(dll_, AddRequestsDocument(adds).c_str(), nullptr), 1000);
  auto twice = RecordsOf(adds);
  // The copy is needed: a vector must not be given a range of its own elements to insert, because
  // growing it would invalidate the iterators being read.
  const auto once = twice;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(sim().company().records(), twice);
}

TEST_F(ImportExportsTest, TextOutsideTheAnsiCodePageArrivesUnchanged) {
  Start();
  // Greek and Chinese letters, and a character above U+FFFF, which takes a surrogate pair in
  // 16-bit wchar_t. A valid pair must pass, unlike the lone halves in the table of endings.
  const std::vector<std::wstring> adds = {
      zb_test::CustomerAdd(1, L"\u0391\u03b8\u03b7\u03bd\u03ac"),
      zb_test::CustomerAdd(2, L"\u6771\u4eac\u5546\u4e8b"),
      zb_test::CustomerAdd(3, L"Rocket \U0001F680 Ltd"),
  };
  wchar_t* responses = nullptr;
  EXPECT_EQ(ExportText(dll_, AddRequestsDocument(adds).c_str(), &responses), 1000);
  SysFreeString(responses);
  EXPECT_EQ(sim().company().records(), RecordsOf(adds));

  // The same from a UTF-8 file, with and without a byte order mark.
  TempFile marked("\xEF\xBB\xBF" + Utf8(AddRequestsDocument(adds)));
  // Here the XML declaration names the encoding, while the file before it relies on its three
  // leading bytes.
  TempFile declared(Utf8(AddRequestsDocument(adds, L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>")));
  EXPECT_EQ(ExportFile(dll_, marked.c_path(), nullptr, recorder_.callback()), 1000);
  EXPECT_EQ(ExportFile(dll_, declared.c_path(), nullptr, recorder_.callback()), 1000);
  const auto records = sim().company().records();
  ASSERT_EQ(records.size(), 3 * adds.size());
  for (size_t i = 0; i < records.size(); ++i) {
    // The three imports went into the same company, so the records repeat with a period of three:
    // record 4 is compared with the second customer, as 4 % 3 is 1.
    EXPECT_EQ(records[i], RecordsOf(adds)[i % adds.size()]) << i;
  }
}

TEST_F(ImportExportsTest, ImportsAFewThousandRecordsInOrderFromAFileAndFromText) {
  const auto adds = NumberedCustomers(3500);
  const std::wstring document = AddRequestsDocument(adds);
  for (const bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "file" : "text");
    // A new product for each pass, so that the text import starts with an empty company and with
    // its submission count at zero.
    const zb_test::ProductScope product;
    recorder_.clear();
    wchar_t* responses = nullptr;
    if (fromFile) {
      TempFile file(Utf8(document));
      EXPECT_EQ(ExportFile(dll_, file.c_path(), &responses, recorder_.callback()), 1000);
    } else {
      EXPECT_EQ(ExportText(dll_, document.c_str(), &responses), 1000);
    }
    ASSERT_NE(responses, nullptr);
    EXPECT_EQ(SysStringLen(responses), 0u);
    SysFreeString(responses);
    EXPECT_EQ(product.sim().company().records(), RecordsOf(adds));
    // 3500 customers in chunks of a hundred make 35 submissions, and the account query before them
    // adds one.
    EXPECT_EQ(product.sim().submissions(), 1u + 35u);
    // The file import reports once for each chunk; the text export takes no callback, so the
    // recorder stays empty.
    EXPECT_EQ(recorder_.calls().size(), fromFile ? 35u : 0u);
  }
}

TEST_F(ImportExportsTest, TheTextExportWritesNoDebugLine) {
  Start();
  zb_test::DebugOutputCapture capture;
  EXPECT_EQ(ExportText(dll_, L"no request document at all", nullptr), 1009);
  // Null for every pointer argument: the missing text must end in a result code, with no debug
  // line and no write through the null slot.
  EXPECT_EQ(dll_.exportXmlToDesktop(13, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1009);
  EXPECT_TRUE(capture.LinesStartingWith("Exception").empty());
}

}  // namespace
