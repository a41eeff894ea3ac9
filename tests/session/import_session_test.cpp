// The file and text imports, step by step as the simulated product sees them.

#include "session/import_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/com_apartment.h"
#include "platform/failures.h"
#include "product/service_creation.h"
#include "session/file_import.h"
#include "session/text_import.h"
#include "support/import_endings.h"
#include "support/product_test.h"
#include "support/progress_recorder.h"
#include "support/request_documents.h"
#include "support/row_names.h"
#include "support/temp_file.h"

namespace {

using zb_test::AddRequestsDocument;
using zb_test::CountOf;
using zb_test::Ending;
using zb_test::FileArgument;
using zb_test::NumberedCustomers;
using zb_test::RecordsOf;
using zb_test::SuccessfulImportOperations;
using zb_test::TempFile;
using zb_test::TextArgument;
using zb_test::Utf8;
using zb_test::Widen;

// Connect receives these two texts in this order, which WalksTheWholeRoadInOrder checks.
wchar_t kText1[] = L"Migration Tool";
wchar_t kText2[] = L"{5C9A-connect}";
const zb::ImportTerms kTerms{zb_test::kImportVersion, kText1, kText2};
const wchar_t kLabel[] = L"Importing";

// What left an import: the kind of failure and its text.
struct Outcome {
  // The defaults describe a success, so Capture changes nothing when the import returns normally.
  Ending ending = Ending::Completes;
  std::wstring text;
};

// Turns whatever the import throws into a value, so that a table row can be compared with it and
// the test can go on to check the journal and the records after a failure.
Outcome Capture(const std::function<void()>& import) {
  Outcome outcome;
  try {
    import();
  } catch (const zb::NarrowFailure& failure) {
    outcome = {Ending::NarrowFailure, Widen(failure.text)};
  } catch (const zb::WideFailure& failure) {
    outcome = {Ending::WideFailure, failure.text};
  } catch (const zb::ComError& error) {
    // The error is turned into text by HresultText, so the expected text of a row must be written
    // in that form.
    outcome = {Ending::ComError, zb_test::HresultText(error.hr())};
  } catch (...) {
    // Catches everything else, so that an unexpected exception shows as a wrong ending in the row
    // concerned. It has to stay the last handler.
    outcome = {Ending::Other, L""};
  }
  return outcome;
}

Outcome ImportFileAt(const wchar_t* path, const zb::ImportProgress& progress, wchar_t** responses) {
  return Capture([&] { zb::ImportFile(kTerms, path, progress, responses); });
}

Outcome ImportBytes(const std::string& bytes, const zb::ImportProgress& progress,
                    wchar_t** responses) {
  // A named local, so that the file is still there while the import reads it.
  TempFile file(bytes);
  return ImportFileAt(file.path().c_str(), progress, responses);
}

Outcome ImportTextOf(const wchar_t* text, const zb::ImportProgress& progress, wchar_t** responses) {
  return Capture([&] { zb::ImportText(kTerms, text, progress, responses); });
}

// Each way an import ends, through whichever of the two imports the row
// names, each run against a product of its own.
class ImportEndingTest : public ::testing::TestWithParam<zb_test::ImportEnding> {
 protected:
  // Without COM no import could run, so the row stops here instead of failing on every later
  // check.
  void SetUp() override { ASSERT_HRESULT_SUCCEEDED(apartment_.hr()); }

  static Outcome RunFileImport(const FileArgument& file, const zb::ImportProgress& progress,
                               wchar_t** responses) {
    switch (file.kind) {
      case FileArgument::Kind::Written:
        return ImportBytes(file.bytes, progress, responses);
      case FileArgument::Kind::Missing:
        return ImportFileAt(L"C:\\no\\such\\folder\\request.xml", progress, responses);
      // Both kinds lead to the null path below. NotRun does not get here, because the test body
      // skips such a row for the file import.
      case FileArgument::Kind::Null:
      case FileArgument::Kind::NotRun:
        break;
    }
    return ImportFileAt(nullptr, progress, responses);
  }

  static Outcome RunTextImport(const TextArgument& text, const zb::ImportProgress& progress,
                               wchar_t** responses) {
    // Any kind other than Given passes a null text; NotRun has been filtered out by the test body.
    return ImportTextOf(text.kind == TextArgument::Kind::Given ? text.text.c_str() : nullptr,
                        progress, responses);
  }

  // As a member it outlives the test body, so the products made there are gone before COM is
  // closed.
  zb::ComApartment apartment_;
};

TEST_P(ImportEndingTest, LeavesTheImportWithItsFailureJournalAndRecords) {
  const zb_test::ImportEnding& row = GetParam();
  // One row may name both imports. Each then gets its own options, product and recorder, so the
  // second run starts with an empty journal and no records.
  for (const bool fromFile : {true, false}) {
    const bool named = fromFile ? row.documents.file.kind != FileArgument::Kind::NotRun
                                : row.documents.text.kind != TextArgument::Kind::NotRun;
    if (!named) continue;
    SCOPED_TRACE(fromFile ? "file import" : "text import");
    zsim::SimulatorOptions options;
    row.arrange(options);
    const zb_test::ProductScope product(options);
    zb_test::ProgressRecorder recorder;
    const zb::ImportProgress progress{kLabel, recorder.callback()};
    // A marker to tell whether the import wrote to the output: a failed import must leave the
    // pointer aimed at this array, a completed one must replace it.
    wchar_t untouched[] = L"host";
    wchar_t* responses = untouched;

    const Outcome outcome = fromFile ? RunFileImport(row.documents.file, progress, &responses)
                                     : RunTextImport(row.documents.text, progress, &responses);
    EXPECT_EQ(outcome.ending, row.ending);
    EXPECT_EQ(outcome.text, row.text);
    EXPECT_EQ(product.Operations(), row.journal);
    EXPECT_EQ(product.sim().company().records(), row.records);
    EXPECT_EQ(recorder.counts(), row.progress);
    if (row.ending == Ending::Completes) {
      // These two must be fatal: the array is no BSTR, and passing it to SysStringLen or
      // SysFreeString would read or free memory that was not allocated as one.
      ASSERT_NE(responses, untouched);
      ASSERT_NE(responses, nullptr);
      EXPECT_EQ(SysStringLen(responses), 0u);
      // The caller owns the returned string, even when it is empty.
      SysFreeString(responses);
    } else {
      EXPECT_EQ(responses, untouched);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ImportEndingTest, ::testing::ValuesIn(zb_test::ImportEndings()),
                         zb_test::RowName());

class ImportTest : public zb_test::ProductTest {};

TEST_F(ImportTest, WalksTheWholeRoadInOrder) {
  Start();
  // 250 requests are sent as chunks of 100, 100 and 50, so the walk covers full chunks and a
  // partly filled last one.
  const auto adds = NumberedCustomers(250);
  // The counts it records run on from chunk to chunk; they are not the sizes of the single chunks.
  zb_test::ProgressRecorder recorder;
  wchar_t* responses = nullptr;
  const Outcome outcome =
      ImportBytes(Utf8(AddRequestsDocument(adds)), {kLabel, recorder.callback()}, &responses);
  ASSERT_EQ(outcome.ending, Ending::Completes)
      << std::string(outcome.text.begin(), outcome.text.end());

  EXPECT_EQ(Operations(), SuccessfulImportOperations(3));
  // The positions used below follow from the list just compared: 0 is CreateObject, 1
  // GetVersionFirst, 2 Connect and 3 StartSession.
  const auto& journal = sim().journal();
  // Connect got the host's texts, the session the open company in mode 0.
  EXPECT_EQ(journal[2].arguments,
            (std::vector<std::optional<std::wstring>>{std::wstring(kText1), std::wstring(kText2)}));
  // A null argument is recorded as nullopt, which differs from an empty text.
  EXPECT_EQ(journal[3].arguments,
            (std::vector<std::optional<std::wstring>>{std::nullopt, std::wstring(L"0")}));
  // One ticket throughout, ended by the StopSession.
  const auto submissions = sim().JournalOf(L"SubmitRequest");
  // One account query and three chunks. The check is fatal because the lines below index into the
  // list.
  ASSERT_EQ(submissions.size(), 4u);
  const std::optional<std::wstring> ticket = submissions[0].arguments[0];
  // Rules out a null or empty ticket, which could be the same in every call and still prove
  // nothing.
  ASSERT_TRUE(ticket && !ticket->empty());
  for (const auto& submission : submissions) EXPECT_EQ(submission.arguments[0], ticket);
  EXPECT_EQ(sim().JournalOf(L"StopSession")[0].arguments[0], ticket);

  const auto requests = Submissions();
  EXPECT_EQ(requests[0], Widen(zb_test::kExpectedAccountQuery));
  // The opening bracket and the blank after the name make this match start tags alone, not
  // </CustomerAddRq> or the inner <CustomerAdd>.
  EXPECT_EQ(CountOf(requests[1], L"<CustomerAddRq "), 100u);
  EXPECT_EQ(CountOf(requests[2], L"<CustomerAddRq "), 100u);
  EXPECT_EQ(CountOf(requests[3], L"<CustomerAddRq "), 50u);
  // Compares order as well as content, so a request lost, doubled or moved at a chunk border shows
  // up.
  EXPECT_EQ(sim().company().records(), RecordsOf(adds));

  ASSERT_NE(responses, nullptr);
  EXPECT_EQ(SysStringLen(responses), 0u);
  SysFreeString(responses);
  // None for the account query.
  EXPECT_EQ(recorder.counts(), (std::vector<unsigned long>{100, 200, 251}));
}

// Characters beyond any ANSI code page, and a pair that makes one character.
const std::vector<std::wstring> kWorldNames = {
    L"\u0391\u03b8\u03b7\u03bd\u03ac \u039f\u0395",  // Greek
    L"\u6771\u4eac\u5546\u4e8b",                     // CJK
    L"Caf\u00e9 \u00e0 la cr\u00e8me",               // Latin-1
    L"Rocket \U0001F680 Ltd",                        // a surrogate pair
    L"\u0160koda \u0141\u00f3d\u017a",               // Central European
};

std::vector<std::wstring> WorldCustomers() {
  std::vector<std::wstring> adds;
  for (size_t i = 0; i < kWorldNames.size(); ++i) {
    // The names go into the markup as they stand, so a name added to the list must not hold & or
    // <.
    adds.push_back(zb_test::CustomerAdd(static_cast<int>(i + 1), kWorldNames[i]));
  }
  return adds;
}

TEST_F(ImportTest, TheTextImportCarriesEveryCharacterUnchanged) {
  Start();
  const auto adds = WorldCustomers();
  // The temporary document lives until the end of the full expression, which covers the whole
  // import. The null responses pointer shows that a caller may decline the output.
  EXPECT_EQ(ImportTextOf(AddRequestsDocument(adds).c_str(), zb::kNoProgress, nullptr).ending,
            Ending::Completes);
  EXPECT_EQ(sim().company().records(), RecordsOf(adds));
}

TEST_F(ImportTest, AUtf8FileArrivesUnchangedWithOrWithoutAByteOrderMark) {
  const auto adds = WorldCustomers();
  // The first row has a mark and no encoding in its declaration, the next two an encoding and no
  // mark. So each sign is shown to be enough by itself, and the last row shows that they work
  // together.
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"byte order mark", "\xEF\xBB\xBF" + Utf8(AddRequestsDocument(adds))},
      {"declaration",
       Utf8(AddRequestsDocument(adds, L"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"))},
      {"declaration in lower case",
       Utf8(AddRequestsDocument(adds, L"<?xml version=\"1.0\" encoding='utf-8'?>"))},
      {"both", "\xEF\xBB\xBF" +
                   Utf8(AddRequestsDocument(adds, L"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"))},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // A product per row, since records would otherwise add up from one row to the next.
    const zb_test::ProductScope product;
    EXPECT_EQ(ImportBytes(row.bytes, zb::kNoProgress, nullptr).ending, Ending::Completes);
    EXPECT_EQ(product.sim().company().records(), RecordsOf(adds));
    // The mark opens no chunk.
    EXPECT_EQ(product.Submissions().at(1).compare(0, 5, L"<?xml"), 0);
  }
}

TEST_F(ImportTest, AFileWithoutMarkIsReadInTheAnsiCodePage) {
  Start();
  // Bytes that are valid UTF-8 as well: the ANSI reading must still win.
  const std::string name = "Caf\xC3\xA9 \xE9t\xE9";
  // The @ holds the place of the one request's content. The raw bytes go in after the conversion,
  // because Utf8 takes wide text and would encode them anew.
  std::string document = Utf8(AddRequestsDocument({L"@"}));
  document.replace(document.find('@'), 1, "<CustomerAdd><Name>" + name + "</Name></CustomerAdd>");
  wchar_t expected[64] = {};
  // The expected text is made with the machine's own ANSI code page, so the test does not depend
  // on a particular one. Under code page 1252, for instance, C3 A9 gives two characters, not one.
  // The length of -1 converts the closing NUL too, and the nine bytes of the name fit easily into
  // 64 units.
  MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, expected, 64);
  EXPECT_EQ(ImportBytes(document, zb::kNoProgress, nullptr).ending, Ending::Completes);
  // Fatal, because the next check reads the first record.
  ASSERT_EQ(sim().company().records().size(), 1u);
  EXPECT_EQ(sim().company().records()[0].xml,
            std::wstring(L"<CustomerAdd><Name>") + expected + L"</Name></CustomerAdd>");
}

TEST_F(ImportTest, ConnectReceivesRealBstrsAndNullStaysNull) {
  Start();
  const std::wstring document = AddRequestsDocument(NumberedCustomers(1));
  // The first import passes null as the first text, the second an empty first text and a null
  // second one. Null and empty must stay distinct on their way to Connect.
  EXPECT_EQ(Capture([&] {
              zb::ImportText({zb_test::kImportVersion, nullptr, kText2}, document.c_str(),
                             zb::kNoProgress, nullptr);
            }).ending,
            Ending::Completes);
  EXPECT_EQ(Capture([&] {
              zb::ImportText({zb_test::kImportVersion, L"", nullptr}, document.c_str(),
                             zb::kNoProgress, nullptr);
            }).ending,
            Ending::Completes);
  const auto connects = sim().JournalOf(L"Connect");
  // Both imports ran against the same product, so its journal holds one Connect for each, in the
  // order of the calls.
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_EQ(connects[0].arguments,
            (std::vector<std::optional<std::wstring>>{std::nullopt, std::wstring(kText2)}));
  EXPECT_EQ(connects[1].arguments,
            (std::vector<std::optional<std::wstring>>{std::wstring(), std::nullopt}));
}

// The inner block matters: leaving it destroys the holders before the journal is read. They go in
// reverse order of declaration, the session first, then the connection, then the service, so the
// session must be declared after the connection.
TEST_F(ImportTest, AFailedStopSessionStillLetsTheConnectionClose) {
  Start();
  {
    const auto service = zb::CreateRequestService();
    ASSERT_TRUE(service);
    const zb::ConnectionHolder connection(service.get(), kText1, kText2);
    const zb::SessionHolder session(service.get());
    ASSERT_TRUE(connection.connected());
    ASSERT_TRUE(session.started());
    // Someone else ended the session: the holder's own StopSession is refused.
    ASSERT_HRESULT_SUCCEEDED(service->StopSession(session.ticket().get()));
  }
  const auto stops = sim().JournalOf(L"StopSession");
  // The first stop is the direct call in the block, the second comes from the session holder's
  // destructor. The product refuses the second, and that refusal must neither escape the
  // destructor nor keep the connection holder from disconnecting.
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[1].result, zsim::kNoSessionError);
  EXPECT_EQ(sim().JournalOf(L"Disconnect").size(), 1u);
  // The service object goes last, since it was declared before both holders that use it.
  EXPECT_EQ(Operations().back(), L"DestroyObject");
}

}  // namespace
