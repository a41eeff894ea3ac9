// The file and text imports, step by step as the simulated product sees them.

#include "session/import_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/failures.h"
#include "product/service_creation.h"
#include "session/file_import.h"
#include "session/import_test_support.h"
#include "session/text_import.h"

namespace {

using zb_test::AddRequestsDocument;
using zb_test::CountOf;
using zb_test::NumberedCustomers;
using zb_test::RecordsOf;
using zb_test::SuccessfulImportOperations;
using zb_test::TempFile;
using zb_test::Utf8;
using zb_test::Widen;

// Below the simulated 13.0.0 in its first component, so one read decides.
constexpr zb::RequiredVersion kVersion{12, 5, 0};
wchar_t kText1[] = L"Migration Tool";
wchar_t kText2[] = L"{5C9A-connect}";
const zb::ImportTerms kTerms{kVersion, kText1, kText2};

std::vector<std::pair<int, unsigned long>> g_progress;
void __stdcall RecordProgress(int percent, unsigned long count) {
  g_progress.emplace_back(percent, count);
}

// What left an import: the kind of exception and its text.
struct Outcome {
  std::string kind = "none";
  std::wstring text;
};

Outcome Capture(const std::function<void()>& import) {
  Outcome outcome;
  try {
    import();
  } catch (const zb::NarrowFailure& message) {
    outcome = {"narrow", Widen(message.text)};
  } catch (const zb::WideFailure& message) {
    outcome = {"wide", message.text};
  } catch (const zb::ComError& error) {
    outcome = {"com", std::to_wstring(error.Error())};
  } catch (...) {
    outcome = {"other", L""};
  }
  return outcome;
}

class ImportTest : public zb_test::ProductTest {
 protected:
  void SetUp() override {
    ProductTest::SetUp();
    g_progress.clear();
  }

  Outcome ImportFileAt(const wchar_t* path, wchar_t** responses,
                       const wchar_t* label = L"Importing") {
    return Capture([&] { zb::ImportFile(kTerms, path, {label, &RecordProgress}, responses); });
  }
  Outcome ImportBytes(const std::string& bytes, wchar_t** responses) {
    TempFile file(bytes);
    return ImportFileAt(file.path().c_str(), responses);
  }
  Outcome ImportTextOf(const wchar_t* text, wchar_t** responses) {
    return Capture([&] { zb::ImportText(kTerms, text, {L"Importing", nullptr}, responses); });
  }
};

TEST_F(ImportTest, WalksTheWholeRoadInOrder) {
  Start();
  const auto adds = NumberedCustomers(250);
  wchar_t* responses = nullptr;
  const Outcome outcome = ImportBytes(Utf8(AddRequestsDocument(adds)), &responses);
  ASSERT_EQ(outcome.kind, "none") << std::string(outcome.text.begin(), outcome.text.end());

  EXPECT_EQ(Operations(), SuccessfulImportOperations(3));
  const auto& journal = sim().journal();
  // Connect got the host's texts, the session the open company in mode 0.
  EXPECT_EQ(journal[2].arguments,
            (std::vector<std::optional<std::wstring>>{std::wstring(kText1), std::wstring(kText2)}));
  EXPECT_EQ(journal[3].arguments,
            (std::vector<std::optional<std::wstring>>{std::nullopt, std::wstring(L"0")}));
  // One ticket throughout, ended by the StopSession.
  const auto submissions = sim().JournalOf(L"SubmitRequest");
  ASSERT_EQ(submissions.size(), 4u);
  const std::optional<std::wstring> ticket = submissions[0].arguments[0];
  ASSERT_TRUE(ticket && !ticket->empty());
  for (const auto& submission : submissions) EXPECT_EQ(submission.arguments[0], ticket);
  EXPECT_EQ(sim().JournalOf(L"StopSession")[0].arguments[0], ticket);

  const auto requests = Submissions();
  EXPECT_EQ(requests[0], Widen(zb_test::kExpectedAccountQuery));
  EXPECT_EQ(CountOf(requests[1], L"<CustomerAddRq "), 100u);
  EXPECT_EQ(CountOf(requests[2], L"<CustomerAddRq "), 100u);
  EXPECT_EQ(CountOf(requests[3], L"<CustomerAddRq "), 50u);
  EXPECT_EQ(sim().company().records(), RecordsOf(adds));

  ASSERT_NE(responses, nullptr);
  EXPECT_EQ(SysStringLen(responses), 0u);
  SysFreeString(responses);
  ASSERT_EQ(g_progress.size(), 3u);  // none for the account query
  EXPECT_EQ(g_progress[2].second, 251u);
}

TEST_F(ImportTest, WindsDownFromWhereverItFails) {
  const std::vector<std::wstring> kUntilQuery = {L"CreateObject", L"GetVersionFirst", L"Connect",
                                                 L"StartSession", L"SubmitRequest"};
  auto then = [](std::vector<std::wstring> head, std::vector<std::wstring> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const struct {
    const char* name;
    std::function<void(zsim::SimulatorOptions&)> arrange;
    std::string kind;
    std::wstring text;
    std::vector<std::wstring> operations;
    size_t records;
  } kCases[] = {
      {"no service",
       [](auto& o) { o.faults.createServiceFailure = E_NOINTERFACE; },
       "narrow",
       L"Zentavo must be installed and running on this computer.  The version that is currently "
       L"installed does not have SDK support.",
       {},
       0},
      {"too old",
       [](auto& o) {
         o.faults.version = {11, 9, 9};
       },
       "narrow",
       L"The version of Zentavo that is running is too old.  It does not have the required SDK "
       L"functionality.",
       {L"CreateObject", L"GetVersionFirst", L"DestroyObject"},
       0},
      {"version read fails",
       [](auto& o) {
         o.faults.failVersionComponent = 1;
         o.faults.versionFailure = E_ACCESSDENIED;
       },
       "com",
       std::to_wstring(E_ACCESSDENIED),
       {L"CreateObject", L"GetVersionFirst", L"DestroyObject"},
       0},
      {"connect refused",
       [](auto& o) { o.faults.connectFailure = E_FAIL; },
       "none",
       L"",
       {L"CreateObject", L"GetVersionFirst", L"Connect", L"StartSession", L"SubmitRequest",
        L"SubmitRequest", L"StopSession", L"DestroyObject"},
       5},
      {"session refused", [](auto& o) { o.faults.startSessionFailure = E_FAIL; }, "wide",
       std::wstring(L"Internal error: ") + zsim::kNoSessionDescription,
       then(kUntilQuery, {L"Disconnect", L"DestroyObject"}), 0},
      {"empty ticket", [](auto& o) { o.faults.emptyTicket = true; }, "wide",
       std::wstring(L"Internal error: ") + zsim::kNoSessionDescription,
       then(kUntilQuery, {L"Disconnect", L"DestroyObject"}), 0},
      {"company not empty",
       [](auto& o) {
         o.company = zsim::Company();
         for (int i = 0; i < 4; ++i) o.company.AddAccount(L"Account");
       },
       "narrow", L"The company that is open in Zentavo is not a new, empty file.",
       then(kUntilQuery, {L"StopSession", L"Disconnect", L"DestroyObject"}), 0},
      {"query refused", [](auto& o) { o.faults.failSubmissionNumber = 1; }, "wide",
       L"Internal error: The request service failed to process the request.",
       then(kUntilQuery, {L"StopSession", L"Disconnect", L"DestroyObject"}), 0},
      {"first chunk refused",
       [](auto& o) {
         o.faults.failSubmissionNumber = 2;
         o.faults.submissionErrorInfo = false;
       },
       "wide",
       L"Internal error: Zentavo desktop edition returned an unspecified error while processing "
       L"the xml request.  (80004005)",
       then(kUntilQuery, {L"SubmitRequest", L"StopSession", L"Disconnect", L"DestroyObject"}), 0},
  };
  const std::string document = Utf8(AddRequestsDocument(NumberedCustomers(5)));
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    zsim::SimulatorOptions options;
    row.arrange(options);
    Start(options);
    wchar_t untouched[] = L"host";
    wchar_t* responses = untouched;
    const Outcome outcome = ImportBytes(document, &responses);
    EXPECT_EQ(outcome.kind, row.kind);
    EXPECT_EQ(outcome.text, row.text);
    EXPECT_EQ(Operations(), row.operations);
    EXPECT_EQ(sim().company().records().size(), row.records);
    if (row.kind == "none") {
      EXPECT_EQ(SysStringLen(responses), 0u);
      SysFreeString(responses);
    } else {
      EXPECT_EQ(responses, untouched);
    }
    TearDown();
  }
}

TEST_F(ImportTest, AFailureOnTheSecondChunkKeepsTheFirst) {
  zsim::SimulatorOptions options;
  options.faults.failSubmissionNumber = 3;  // the query, the first chunk, then this
  Start(options);
  const auto adds = NumberedCustomers(250);
  const Outcome outcome = ImportBytes(Utf8(AddRequestsDocument(adds)), nullptr);
  EXPECT_EQ(outcome.kind, "wide");
  EXPECT_EQ(sim().company().records(),
            RecordsOf(std::vector<std::wstring>(adds.begin(), adds.begin() + 100)));
  EXPECT_EQ(g_progress.size(), 1u);
  EXPECT_EQ(sim().JournalOf(L"StopSession").size(), 1u);
  EXPECT_EQ(sim().JournalOf(L"Disconnect").size(), 1u);
}

TEST_F(ImportTest, WithoutTheWindowNeitherImportMakesAnything) {
  zsim::SimulatorOptions options;
  options.openWindow = false;
  Start(options);
  TempFile file(Utf8(AddRequestsDocument(NumberedCustomers(1))));
  EXPECT_EQ(ImportFileAt(file.path().c_str(), nullptr).text,
            L"Zentavo is not running. Start Zentavo and try again.");
  EXPECT_EQ(ImportTextOf(AddRequestsDocument(NumberedCustomers(1)).c_str(), nullptr).text,
            L"Zentavo is not running. Start Zentavo.");
  EXPECT_EQ(sim().objects_created(), 0);
}

TEST_F(ImportTest, ADocumentThatCannotBeReadFailsBeforeTheSessionOrWithinIt) {
  Start();
  const std::string noHeader = "<?xml version=\"1.0\" ?><ZVXML><ZVXMLMsgsRs></ZVXMLMsgsRs></ZVXML>";
  const std::string cutInsideElement =
      Utf8(AddRequestsDocument(NumberedCustomers(2))).substr(0, 250);
  const struct {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: no such file
    std::wstring text;
    bool reachesSession;
  } kCases[] = {
      {"missing file", std::nullopt, L"Internal error: Unable to open file for reading.", false},
      {"empty file", std::string(), L"", false},
      {"no header", noHeader, L"", false},
      {"cut inside an element", cutInsideElement,
       L"Internal error: Unable to find the end of the xml block.  Perhaps the file is incomplete "
       L"or corrupt.",
       true},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    sim().ClearJournal();
    const long before = sim().objects_created();
    Outcome outcome;
    if (row.bytes) {
      outcome = ImportBytes(*row.bytes, nullptr);
    } else {
      outcome = ImportFileAt(L"C:\\no\\such\\folder\\request.xml", nullptr);
    }
    EXPECT_EQ(outcome.kind, "narrow");
    if (!row.text.empty()) {
      EXPECT_EQ(outcome.text, row.text);
    }
    EXPECT_EQ(sim().objects_created() - before, row.reachesSession ? 1 : 0);
    if (row.reachesSession) {
      EXPECT_EQ(Operations(),
                (std::vector<std::wstring>{L"CreateObject", L"GetVersionFirst", L"Connect",
                                           L"StartSession", L"SubmitRequest", L"StopSession",
                                           L"Disconnect", L"DestroyObject"}));
    }
  }
  EXPECT_EQ(ImportFileAt(nullptr, nullptr).kind, "narrow");
  EXPECT_EQ(ImportTextOf(nullptr, nullptr).kind, "narrow");
  EXPECT_EQ(ImportTextOf(L"", nullptr).kind, "narrow");
  EXPECT_EQ(sim().company().records().size(), 0u);
}

TEST_F(ImportTest, ADocumentWithoutRequestsCompletesWithoutSubmittingIt) {
  Start();
  wchar_t* responses = nullptr;
  EXPECT_EQ(ImportBytes(Utf8(AddRequestsDocument({})), &responses).kind, "none");
  EXPECT_EQ(Operations(), SuccessfulImportOperations(0));
  ASSERT_NE(responses, nullptr);
  EXPECT_EQ(SysStringLen(responses), 0u);
  SysFreeString(responses);
  EXPECT_TRUE(g_progress.empty());
}

TEST_F(ImportTest, TheTextImportNeverReportsProgress) {
  Start();
  const auto adds = NumberedCustomers(250);
  EXPECT_EQ(ImportTextOf(AddRequestsDocument(adds).c_str(), nullptr).kind, "none");
  EXPECT_EQ(Operations(), SuccessfulImportOperations(3));
  EXPECT_EQ(sim().company().records(), RecordsOf(adds));
  EXPECT_TRUE(g_progress.empty());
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
    adds.push_back(zb_test::CustomerAdd(static_cast<int>(i + 1), kWorldNames[i]));
  }
  return adds;
}

TEST_F(ImportTest, TheTextImportCarriesEveryCharacterUnchanged) {
  Start();
  const auto adds = WorldCustomers();
  EXPECT_EQ(ImportTextOf(AddRequestsDocument(adds).c_str(), nullptr).kind, "none");
  EXPECT_EQ(sim().company().records(), RecordsOf(adds));
}

TEST_F(ImportTest, TheTextImportRefusesAnUnpairedSurrogate) {
  Start();
  for (const wchar_t* name : {L"Lone \xD83D high", L"Lone \xDE80 low", L"Ends high \xD83D"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    sim().ClearJournal();
    const Outcome outcome =
        ImportTextOf(AddRequestsDocument({zb_test::CustomerAdd(1, name)}).c_str(), nullptr);
    EXPECT_EQ(outcome.kind, "narrow");
    EXPECT_EQ(outcome.text, L"Internal error: The request text is not valid UTF-16.");
    EXPECT_TRUE(sim().journal().empty());  // refused before anything was made
  }
  EXPECT_TRUE(sim().company().records().empty());
}

TEST_F(ImportTest, AUtf8FileArrivesUnchangedWithOrWithoutAByteOrderMark) {
  const auto adds = WorldCustomers();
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
    Start();
    EXPECT_EQ(ImportBytes(row.bytes, nullptr).kind, "none");
    EXPECT_EQ(sim().company().records(), RecordsOf(adds));
    // The mark opens no chunk.
    EXPECT_EQ(Submissions().at(1).compare(0, 5, L"<?xml"), 0);
    TearDown();
  }
}

TEST_F(ImportTest, AUtf8FileWithInvalidBytesFailsInsteadOfBeingAltered) {
  Start();
  std::string bytes = "\xEF\xBB\xBF" + Utf8(AddRequestsDocument(WorldCustomers()));
  bytes[bytes.find("\xC3\xA9")] = '\xE9';  // a Latin-1 byte in a UTF-8 file
  const Outcome outcome = ImportBytes(bytes, nullptr);
  EXPECT_EQ(outcome.kind, "narrow");
  EXPECT_EQ(outcome.text, L"Interal error: Unable to convert input.");
  EXPECT_TRUE(sim().company().records().empty());
  EXPECT_EQ(sim().submissions(), 1u);  // only the account query
  EXPECT_EQ(sim().JournalOf(L"StopSession").size(), 1u);
}

TEST_F(ImportTest, AFileWithoutMarkIsReadInTheAnsiCodePage) {
  Start();
  // Bytes that are valid UTF-8 as well: the ANSI reading must still win.
  const std::string name = "Caf\xC3\xA9 \xE9t\xE9";
  std::string document = Utf8(AddRequestsDocument({L"@"}));
  document.replace(document.find('@'), 1, "<CustomerAdd><Name>" + name + "</Name></CustomerAdd>");
  wchar_t expected[64] = {};
  MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, expected, 64);
  EXPECT_EQ(ImportBytes(document, nullptr).kind, "none");
  ASSERT_EQ(sim().company().records().size(), 1u);
  EXPECT_EQ(sim().company().records()[0].xml,
            std::wstring(L"<CustomerAdd><Name>") + expected + L"</Name></CustomerAdd>");
}

TEST_F(ImportTest, ConnectReceivesRealBstrsAndNullStaysNull) {
  Start();
  const std::wstring document = AddRequestsDocument(NumberedCustomers(1));
  EXPECT_EQ(
      Capture([&] {
        zb::ImportText({kVersion, nullptr, kText2}, document.c_str(), zb::kNoProgress, nullptr);
      }).kind,
      "none");
  EXPECT_EQ(Capture([&] {
              zb::ImportText({kVersion, L"", nullptr}, document.c_str(), zb::kNoProgress, nullptr);
            }).kind,
            "none");
  const auto connects = sim().JournalOf(L"Connect");
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_EQ(connects[0].arguments,
            (std::vector<std::optional<std::wstring>>{std::nullopt, std::wstring(kText2)}));
  EXPECT_EQ(connects[1].arguments,
            (std::vector<std::optional<std::wstring>>{std::wstring(), std::nullopt}));
}

}  // namespace

namespace {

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
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[1].result, zsim::kNoSessionError);
  EXPECT_EQ(sim().JournalOf(L"Disconnect").size(), 1u);
  EXPECT_EQ(Operations().back(), L"DestroyObject");
}

}  // namespace
