// The import report as a host reads it through the DLL: the requests the
// product refused, and the counts around them; where damage is; one report
// per thread; and the record's own checks. What the report says of every
// way an import ends is checked with the exports' table of endings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "import_report.h"
#include "platform/com_apartment.h"
#include "support/bridge_dll.h"
#include "support/import_endings.h"
#include "support/product_test.h"
#include "support/request_documents.h"
#include "support/temp_file.h"

namespace {

using zb_test::AddRequestsDocument;
using zb_test::NumberedCustomers;
using zb_test::TempFile;
using zb_test::Utf8;
using zvimport::ImportReport;

// A writable array, not a literal, so that it can be passed where a non-const wchar_t pointer is
// wanted.
wchar_t kLabel[] = L"Importing";

// Imports the file at |path|. The path goes through a local copy, which gives the DLL a writable
// buffer that lives until the call returns; a null path is passed on as null, not as an empty
// string. The last argument, null, asks for no responses.
int ExportFile(const zb_test::BridgeDll& dll, const wchar_t* path) {
  std::wstring copy = path ? path : L"";
  const auto& v = zb_test::kImportVersion;
  return dll.exportFileToDesktop(v.first, v.second, v.third, nullptr, nullptr,
                                 path ? &copy[0] : nullptr, kLabel, nullptr, nullptr);
}

// The same for a document given as text. The copy is made from a C string, so the text ends at its
// first NUL.
int ExportText(const zb_test::BridgeDll& dll, const wchar_t* text) {
  std::wstring copy = text ? text : L"";
  const auto& v = zb_test::kImportVersion;
  return dll.exportXmlToDesktop(v.first, v.second, v.third, nullptr, nullptr,
                                text ? &copy[0] : nullptr, kLabel, nullptr);
}

// Reads the report of the calling thread, so it belongs on the thread that ran the import and
// before that thread's next one. If none can be read, the expectation fails and an empty report is
// returned, which lets the caller's own checks run on.
ImportReport ReportOf(const zb_test::BridgeDll& dll) {
  const std::optional<ImportReport> report = zvimport::ReadImportReport(dll.getImportReport);
  EXPECT_TRUE(report.has_value());
  return report.value_or(ImportReport{});
}

// Switches a document from stopping at the first refusal to carrying on past it. The document must
// hold the stopOnError attribute with exactly this spacing: otherwise find returns npos and
// replace throws std::out_of_range.
std::wstring ContinuingOnError(std::wstring document) {
  const std::wstring stop = L"onError = \"stopOnError\"";
  document.replace(document.find(stop), stop.size(), L"onError = \"continueOnError\"");
  return document;
}

class ImportReportTest : public zb_test::ProductTest {
 protected:
  // The base class goes first. A DLL that did not load is a fatal failure here, which keeps the
  // test body from calling through it.
  void SetUp() override {
    ProductTest::SetUp();
    ASSERT_TRUE(dll_.loaded());
  }

  zb_test::BridgeDll dll_;
};

// Expected both as the status message of a refused request and as the report's own message, there
// with a prefix when the import fails.
constexpr wchar_t kNoAdd[] = L"The request holds no CustomerAdd element.";

// Request |refused| (from 1) of |count| holds no add, which the product
// refuses in its response alone.
std::wstring DocumentRefusing(int count, std::vector<int> refused) {
  std::vector<std::wstring> adds = NumberedCustomers(count);
  // Each number must lie from 1 to |count|; 51, for instance, replaces adds[50]. The other
  // requests keep their places, so a request's number and its requestID stay equal.
  for (const int index : refused) adds[static_cast<size_t>(index - 1)] = L"<Oops/>";
  return AddRequestsDocument(adds);
}

// Under continueOnError a refusal does not fail the import: the result is 1000, and only the
// report's cause and its list of refusals tell of it. The cases place refusals on both sides of
// the boundary between chunks of 100 requests.
TEST_F(ImportReportTest, NamesEveryRequestRefusedUnderContinueOnError) {
  const struct {
    const char* name;
    int count;
    std::vector<int> refused;
  } kCases[] = {
      {"one in the first chunk", 250, {51}},
      {"the last of a full chunk and the first of the next", 250, {100, 101}},
      {"several in the last, short chunk", 250, {201, 225, 250}},
      {"all of a small document", 3, {1, 2, 3}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    for (const bool fromFile : {true, false}) {
      SCOPED_TRACE(fromFile ? "file" : "text");
      // The record count below is that of a single import, so every pass needs a new start.
      Start();
      const std::wstring document = ContinuingOnError(DocumentRefusing(row.count, row.refused));
      const TempFile file(Utf8(document));
      const int result =
          fromFile ? ExportFile(dll_, file.path().c_str()) : ExportText(dll_, document.c_str());
      EXPECT_EQ(result, 1000);
      const ImportReport report = ReportOf(dll_);
      const int kept = row.count - static_cast<int>(row.refused.size());
      EXPECT_EQ(static_cast<int>(sim().company().records().size()), kept);
      EXPECT_EQ(report.cause, ZENTAVO_CAUSE_REQUEST_REFUSED);
      EXPECT_EQ(report.message, kNoAdd);
      // Division rounded up: 250 requests make (250 + 99) / 100 = 3 chunks, and 3 requests make 1.
      EXPECT_EQ(report.chunksSubmitted, (row.count + 99) / 100);
      EXPECT_EQ(report.elementsSubmitted, row.count);
      EXPECT_EQ(report.elementsAccepted, kept);
      // Fatal on a mismatch, since the loop indexes both lists by the same i.
      ASSERT_EQ(report.refusals.size(), row.refused.size());
      for (size_t i = 0; i < row.refused.size(); ++i) {
        const auto& refusal = report.refusals[i];
        EXPECT_EQ(refusal.index, row.refused[i]);
        EXPECT_EQ(refusal.name, L"CustomerAddRs");
        EXPECT_EQ(refusal.requestId, std::to_wstring(row.refused[i]));
        EXPECT_FALSE(refusal.statusCode.empty());
        EXPECT_EQ(refusal.statusMessage, kNoAdd);
      }
      // The single refused* fields repeat the first entry of the list, however many refusals
      // follow it.
      EXPECT_EQ(report.refusedElementIndex, row.refused.front());
      // Both numbers count from 1: request 100 gives 99 / 100 + 1 = 1, and request 101 gives chunk
      // 2.
      EXPECT_EQ(report.refusedChunk, (row.refused.front() - 1) / 100 + 1);
      EXPECT_EQ(report.refusedRequestId, std::to_wstring(row.refused.front()));
      // The report holds this code as a number and the list holds it as text, so the two are
      // compared as text without fixing which code the product uses.
      EXPECT_EQ(std::to_wstring(report.refusedStatusCode), report.refusals.front().statusCode);
      EXPECT_EQ(report.refusedStatusMessage, kNoAdd);
    }
  }
}

// Under stopOnError the chunk with the refusal is the last one submitted, and it counts in full as
// submitted, while only the requests ahead of the refused one count as accepted. With request 151
// of 250 refused, that is 2 chunks, 200 submitted and 150 accepted.
TEST_F(ImportReportTest, NamesTheRequestAtWhichTheProductStopped) {
  const struct {
    const char* name;
    int count;
    int refused;
    int chunks;
    int submitted;
  } kCases[] = {
      {"in the second chunk", 250, 151, 2, 200},
      {"first of all", 250, 1, 1, 100},
      {"last of a short chunk", 250, 250, 3, 250},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    Start();
    const TempFile file(Utf8(DocumentRefusing(row.count, {row.refused})));
    EXPECT_EQ(ExportFile(dll_, file.path().c_str()), 1009);
    const ImportReport report = ReportOf(dll_);
    EXPECT_EQ(report.result, 1009);
    EXPECT_EQ(report.cause, ZENTAVO_CAUSE_REQUEST_REFUSED);
    EXPECT_EQ(report.message, std::wstring(L"Internal error: ") + kNoAdd);
    EXPECT_EQ(report.refusedChunk, row.chunks);
    EXPECT_EQ(report.refusedElementIndex, row.refused);
    EXPECT_EQ(report.refusedElementName, L"CustomerAddRs");
    EXPECT_EQ(report.refusedRequestId, std::to_wstring(row.refused));
    EXPECT_EQ(report.refusedStatusMessage, kNoAdd);
    EXPECT_EQ(report.chunksSubmitted, row.chunks);
    EXPECT_EQ(report.elementsSubmitted, row.submitted);
    EXPECT_EQ(report.elementsAccepted, row.refused - 1);
    // What was accepted before the stop stays in the product; the failed import does not take it
    // back.
    EXPECT_EQ(static_cast<int>(sim().company().records().size()), row.refused - 1);
    ASSERT_EQ(report.refusals.size(), 1u);
    EXPECT_EQ(report.refusals[0].index, row.refused);
  }
}

TEST_F(ImportReportTest, TellsWhereTheDamageIs) {
  const std::wstring document = AddRequestsDocument(NumberedCustomers(150));
  // The 120th element's line, with its NUL right after its start tag's name.
  const size_t line = document.find(L"  <CustomerAddRq requestID = \"120\"");
  // The offset of the space after the tag's name. Overwriting that one character keeps the length,
  // so offsets found in the sound document hold in the damaged one.
  const size_t nul = line + std::wstring(L"  <CustomerAddRq").size();
  std::wstring damaged = document;
  damaged[nul] = L'\0';
  const int expectedLine =
      1 + static_cast<int>(std::count(document.begin(), document.begin() + line, L'\n'));
  // Columns count from 1. The indent and "<CustomerAddRq" take 16 characters, so the NUL stands in
  // column 17.
  const int expectedColumn = static_cast<int>(nul - line) + 1;

  Start();
  const TempFile file(Utf8(damaged));
  EXPECT_EQ(ExportFile(dll_, file.path().c_str()), 1009);
  const ImportReport report = ReportOf(dll_);
  EXPECT_EQ(report.cause, ZENTAVO_CAUSE_DOCUMENT_DAMAGED);
  EXPECT_EQ(report.message,
            L"Internal error: The xml file holds a NUL character.  Perhaps the file is "
            L"incomplete or corrupt.");
  // A byte offset from 0, unlike the line and column. It equals the index into the wide string
  // because everything before the damage is ASCII.
  EXPECT_EQ(report.damageByte, static_cast<int>(nul));
  EXPECT_EQ(report.damageLine, expectedLine);
  EXPECT_EQ(report.damageColumn, expectedColumn);
  EXPECT_EQ(report.damageElementIndex, 120);
  EXPECT_EQ(report.damageElementName, L"CustomerAddRq");
  // The whole document is read before any of it is submitted.
  EXPECT_EQ(report.chunksSubmitted, 0);
  EXPECT_EQ(report.elementsSubmitted, 0);
  EXPECT_EQ(report.elementsAccepted, 0);

  // The text import counts the text's UTF-8 bytes; lines and columns are the
  // same. Characters beyond ASCII before the damage move the byte, not the
  // column.
  Start();
  std::wstring wide = damaged;
  const std::wstring plain = L"Customer 1<";
  wide.replace(wide.find(plain), plain.size() - 1, L"Cust\u00f6mer 1");
  // The line of the damage is below the replaced name.
  EXPECT_EQ(ExportText(dll_, wide.substr(0, wide.find(L'\0')).c_str()), 1009);
  const ImportReport text = ReportOf(dll_);
  EXPECT_EQ(text.cause, ZENTAVO_CAUSE_DOCUMENT_DAMAGED);
  EXPECT_EQ(text.damageLine, expectedLine);
  EXPECT_EQ(text.damageColumn, expectedColumn);
  EXPECT_EQ(text.damageElementIndex, 120);
  EXPECT_EQ(text.damageElementName, L"CustomerAddRq");
  EXPECT_EQ(text.damageByte, static_cast<int>(nul) + 1);
}

TEST_F(ImportReportTest, NamesTheElementBeingReadWhenThereIsOne) {
  const std::wstring document = AddRequestsDocument(NumberedCustomers(3));
  const size_t second = document.find(L"  <CustomerAddRq requestID = \"2\"");
  const size_t third = document.find(L"  <CustomerAddRq requestID = \"3\"");
  const struct {
    const char* name;
    std::wstring text;
    int index;
    const wchar_t* element;  // null: none was read
  } kCases[] = {
      {"cut inside the second element", document.substr(0, second + 40), 2, L"CustomerAddRq"},
      {"cut between the second and the third", document.substr(0, third), 3, nullptr},
      {"cut inside the header", document.substr(0, 40), 0, nullptr},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    Start();
    EXPECT_EQ(ExportText(dll_, row.text.c_str()), 1009);
    const ImportReport report = ReportOf(dll_);
    EXPECT_EQ(report.cause, ZENTAVO_CAUSE_DOCUMENT_DAMAGED);
    EXPECT_EQ(report.damageElementIndex, row.index);
    // An element not yet begun has an index but no name: cut before the third, the report says 3
    // and an empty name. In the header the index is 0 as well.
    EXPECT_EQ(report.damageElementName, row.element ? row.element : L"");
  }
}

// The process's multithreaded apartment for one thread, which the product
// registered in takes calls from every thread in it, unmarshalled.
struct MultithreadedApartment {
  MultithreadedApartment() : hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~MultithreadedApartment() {
    // Each successful CoInitializeEx, S_FALSE included, needs its own CoUninitialize; a failed one
    // must have none.
    if (SUCCEEDED(hr)) CoUninitialize();
  }
  HRESULT hr;
};

// Two threads import, one after the other into the one product, and each
// then reads its report: the other's later import does not replace it.
TEST(ImportReportThreadsTest, EachThreadReadsItsOwnReport) {
  const zb_test::BridgeDll dll;
  ASSERT_TRUE(dll.loaded());
  const TempFile sound(Utf8(AddRequestsDocument(NumberedCustomers(7))));
  const std::wstring refusing = ContinuingOnError(DocumentRefusing(20, {4}));
  ImportReport first;
  ImportReport second;
  ImportReport none;
  // A thread of its own can enter the multithreaded apartment whatever apartment the test's main
  // thread is in.
  std::thread([&] {
    const MultithreadedApartment apartment;
    ASSERT_HRESULT_SUCCEEDED(apartment.hr);
    // Declared after the apartment and so destroyed before it, while COM is still initialized on
    // this thread.
    const zb_test::ProductScope product;
    // Manual-reset events, unsignalled at first. They fix the order: a imports, b imports, and
    // only then does a read its report. Without the second wait, a could read before there was a
    // later import to replace anything.
    HANDLE firstDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE secondDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread a([&] {
      const MultithreadedApartment mine;
      EXPECT_EQ(ExportFile(dll, sound.path().c_str()), 1000);
      SetEvent(firstDone);
      WaitForSingleObject(secondDone, INFINITE);
      first = ReportOf(dll);
    });
    std::thread b([&] {
      const MultithreadedApartment mine;
      WaitForSingleObject(firstDone, INFINITE);
      EXPECT_EQ(ExportText(dll, refusing.c_str()), 1000);
      SetEvent(secondDone);
      second = ReportOf(dll);
    });
    // Both threads use the product and the events, so they must end before the handles are closed
    // and the product goes.
    a.join();
    b.join();
    CloseHandle(firstDone);
    CloseHandle(secondDone);
    // This thread ran none.
    none = ReportOf(dll);
  }).join();

  // The outer join has returned, so all three reports are complete and can be read here without a
  // lock.
  EXPECT_EQ(first.result, 1000);
  EXPECT_EQ(first.cause, ZENTAVO_CAUSE_NONE);
  EXPECT_EQ(first.elementsAccepted, 7);
  EXPECT_TRUE(first.refusals.empty());
  EXPECT_EQ(second.result, 1000);
  EXPECT_EQ(second.cause, ZENTAVO_CAUSE_REQUEST_REFUSED);
  EXPECT_EQ(second.elementsAccepted, 19);
  ASSERT_EQ(second.refusals.size(), 1u);
  EXPECT_EQ(second.refusals[0].index, 4);

  // A thread with no import still gets a valid report: the version is filled in and the rest is
  // empty, with a result of 0, which is neither 1000 nor 1009.
  EXPECT_EQ(none.version, static_cast<unsigned>(ZENTAVO_IMPORT_REPORT_VERSION));
  EXPECT_EQ(none.result, 0);
  EXPECT_EQ(none.cause, ZENTAVO_CAUSE_NONE);
  EXPECT_EQ(none.message, L"");
  EXPECT_EQ(none.elementsSubmitted, 0);
}

TEST_F(ImportReportTest, RefusesANullOrTooSmallRecordAndKeepsALargerOnesTail) {
  EXPECT_EQ(dll_.getImportReport(nullptr), 1009);

  ZentavoImportReport small;
  std::memset(&small, 0x5A, sizeof small);
  // Four bytes short of the record. The call must fail and write nothing, which the comparison
  // with an identically filled record shows byte for byte.
  small.size = sizeof small - 4;
  EXPECT_EQ(dll_.getImportReport(&small), 1009);
  ZentavoImportReport untouched;
  std::memset(&untouched, 0x5A, sizeof untouched);
  untouched.size = sizeof small - 4;
  EXPECT_EQ(std::memcmp(&small, &untouched, sizeof small), 0);

  // A host built with a later, larger record gets the fields of this one.
  struct Later {
    ZentavoImportReport known;
    unsigned char tail[16];
  } later;
  std::memset(&later, 0x5A, sizeof later);
  later.known.size = sizeof later;
  EXPECT_EQ(dll_.getImportReport(&later.known), 1000);
  // The size stays as the host set it and is not cut down to that of the known record.
  EXPECT_EQ(later.known.size, sizeof later);
  EXPECT_EQ(later.known.version, static_cast<unsigned>(ZENTAVO_IMPORT_REPORT_VERSION));
  // Every byte was 0x5A beforehand, so a null pointer here shows that the call wrote the field.
  EXPECT_EQ(later.known.message, nullptr);
  for (const unsigned char byte : later.tail) EXPECT_EQ(byte, 0x5A);
}

}  // namespace
