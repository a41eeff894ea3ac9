/*
 * Submits request documents to a simulated product through its COM service, then checks the
 * answer, the thread's error information and what the company holds. The fixture starts the
 * simulator, makes a service and opens a session, so each test begins with a valid ticket. Tests
 * work on both ends: they call through service_ as a client would, and through simulator_ they
 * prepare the company or inject faults beforehand and read records, sessions and the journal
 * afterwards. Error information belongs to the thread and is used up by reading it, so it has to
 * be fetched right after the failing call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "request_processor.h"
#include "sim_test_support.h"

namespace zsim::testing {
namespace {

// Wraps requests in a complete document. The text goes in as it stands, without escaping, so a
// test decides on every character between the request set's tags.
std::wstring Document(const std::wstring& requests, const wchar_t* onError = L"stopOnError") {
  return L"<?xml version=\"1.0\" ?><ZVXML><ZVXMLMsgsRq onError=\"" + std::wstring(onError) +
         L"\">" + requests + L"</ZVXMLMsgsRq></ZVXML>";
}

// Builds up from simulator to service to session and takes down in the opposite order.
class RequestServiceTest : public SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    // An assertion that fails in the base's SetUp returns from that function only, so the
    // simulator is checked again before anything uses it.
    ASSERT_TRUE(simulator_);
    service_ = CreateService();
    ASSERT_TRUE(service_);
    ticket_ = StartSession(service_.get());
    ASSERT_FALSE(ticket_.empty());
  }
  void TearDown() override {
    // The service is released while its simulator still exists; the base then destroys the
    // simulator.
    service_.reset();
    SimulatorTest::TearDown();
  }
  // Hides the base's static Submit of three arguments, which is why tests with another ticket name
  // SimulatorTest:: in full.
  Answer Submit(const std::wstring& request) {
    return SimulatorTest::Submit(service_.get(), ticket_, request);
  }

  zb::ComPtr<SdkRequestService> service_;
  std::wstring ticket_;
};

TEST_F(RequestServiceTest, AccountQueryAnswersOneAccountRetPerAccount) {
  for (size_t accounts : {0u, 1u, 3u, 4u, 25u}) {
    SCOPED_TRACE(accounts);
    // A new Company has no accounts. Without this the accounts of earlier rounds, and the default
    // ones of the first, would be counted again.
    simulator_->company() = Company();
    for (size_t i = 0; i < accounts; ++i)
      simulator_->company().AddAccount(L"Account " + std::to_wstring(i));
    const Answer answer = Submit(Widen(kAccountQuery));
    ASSERT_HRESULT_SUCCEEDED(answer.result);
    EXPECT_EQ(CountOf(answer.response, L"<AccountRet>"), accounts);
    // The answer repeats the query's requestID and appears once whatever the number of accounts,
    // including none.
    EXPECT_EQ(CountOf(answer.response, L"<AccountQueryRs requestID=\"1\" statusCode=\"0\""), 1u)
        << answer.response;
  }
}

TEST_F(RequestServiceTest, NewCompanyCountsAsEmpty) {
  // Here the company is left as the simulator started it, so the answer shows the default
  // accounts. The last check bounds the constant itself: raising it above three breaks this test.
  const Answer answer = Submit(Widen(kAccountQuery));
  ASSERT_HRESULT_SUCCEEDED(answer.result);
  EXPECT_EQ(CountOf(answer.response, L"<AccountRet>"), Company::kDefaultAccountCount);
  EXPECT_LE(Company::kDefaultAccountCount, 3u);
}

TEST_F(RequestServiceTest, AccountNamesAreEscapedInTheAnswer) {
  simulator_->company() = Company();
  // Holds an ampersand and both angle brackets, each of which would break the answer or change its
  // structure if copied as it is.
  simulator_->company().AddAccount(L"Cash & <Bank>");
  const Answer answer = Submit(Widen(kAccountQuery));
  EXPECT_NE(answer.response.find(L"<Name>Cash &amp; &lt;Bank&gt;</Name>"), std::wstring::npos)
      << answer.response;
}

TEST_F(RequestServiceTest, MalformedDocumentsAreRefusedWithADescription) {
  const std::vector<std::wstring> documents = {
      L"<ZVXML><ZVXMLMsgsRq><CustomerAddRq></ZVXMLMsgsRq></ZVXML>",  // unclosed element
      L"<?xml version=\"1.0\" ?><ZVXML><ZVXMLMsgsRq>",               // cut off
      L"",
      L"just text",
      L"garbage<ZVXML><ZVXMLMsgsRq></ZVXMLMsgsRq></ZVXML>",   // text before the root
      L"<ZVXML><ZVXMLMsgsRq></ZVXMLMsgsRq></ZVXML><ZVXML/>",  // two roots
      L"<Other><ZVXMLMsgsRq></ZVXMLMsgsRq></Other>",          // not a ZVXML document
      L"<ZVXML></ZVXML>",                                     // no request set
  };
  // Each document must fail the whole call, unlike a well-formed request that cannot be met, which
  // gets a status inside a successful answer.
  for (const std::wstring& document : documents) {
    SCOPED_TRACE(document);
    // Clears what an earlier round left, so that the description read below can come only from
    // this call.
    SetErrorInfo(0, nullptr);
    const size_t recordsBefore = simulator_->company().records().size();
    const Answer answer = Submit(document);
    EXPECT_EQ(answer.result, kMalformedRequestError);
    EXPECT_TRUE(answer.response.empty());
    EXPECT_EQ(TakeErrorDescription(), kMalformedRequestDescription);
    EXPECT_EQ(simulator_->company().records().size(), recordsBefore);
  }
}

// |length| code units of content for a request: elements of 1 KiB each (no
// parser need hold one text of megabytes), then blanks.
std::wstring Filling(size_t length) {
  // The tags take 6 and 7 characters, so 1011 more make exactly 1024.
  const std::wstring piece = L"<Memo>" + std::wstring(1011, L'x') + L"</Memo>";
  std::wstring text;
  text.reserve(length);
  while (length - text.size() >= piece.size()) text += piece;
  // Less than one piece is missing here. For a length of 2500 two pieces give 2048 and 452 blanks
  // follow. The text never grows past the length, so the unsigned subtraction cannot wrap.
  text.append(length - text.size(), L' ');
  return text;
}

TEST_F(RequestServiceTest, RequestsLongerThanTheParserCanHoldAreRefused) {
  const std::wstring head = L"<CustomerAddRq><CustomerAdd><Name>Big</Name>";
  const std::wstring tail = L"</CustomerAdd></CustomerAddRq>";
  // The length of everything but the filling. Filling of row.length - frame characters then makes
  // the whole document exactly row.length long, which matters as the two rows differ by a single
  // character.
  const size_t frame = Document(head + tail).size();
  struct Row {
    const char* name;
    size_t length;
    bool refused;
  };
  const Row rows[] = {
      {"the longest it parses", kLargestRequestLength, false},
      {"one character more", kLargestRequestLength + 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetErrorInfo(0, nullptr);
    const size_t recordsBefore = simulator_->company().records().size();
    const Answer answer = Submit(Document(head + Filling(row.length - frame) + tail));
    // The accepted row must really add its one record; otherwise a limit set too low could pass
    // unnoticed.
    if (!row.refused) {
      EXPECT_HRESULT_SUCCEEDED(answer.result);
      EXPECT_EQ(simulator_->company().records().size(), recordsBefore + 1);
      continue;
    }
    // Size has its own result and description, apart from those for malformed documents.
    EXPECT_EQ(answer.result, E_OUTOFMEMORY);
    EXPECT_EQ(TakeErrorDescription(), kRequestTooLargeDescription);
    EXPECT_EQ(simulator_->company().records().size(), recordsBefore);
  }
}

TEST_F(RequestServiceTest, ServiceDeclaresErrorInformation) {
  zb::ComPtr<ISupportErrorInfo> support;
  ASSERT_HRESULT_SUCCEEDED(service_.QueryInto(IID_ISupportErrorInfo, support));
  // A client asks this before it trusts the thread's error information. The answer is per
  // interface: yes for the service's own, S_FALSE for one it does not vouch for.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_SdkRequestService), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(RequestServiceTest, AddedRecordsKeepTheirOrderAndExactText) {
  // Single quotes, blanks around "=", an empty element and a character
  // reference: a DOM would write each of them differently.
  const std::wstring customer =
      L"<CustomerAdd><Name>Zo\u00eb \u65e5\u672c \U0001F600</Name><Note kind = 'x'/>"
      L"<City>M&#252;nchen &amp; more</City><Empty></Empty></CustomerAdd>";
  const std::wstring vendor = L"<VendorAdd>\r\n  <Name>\u0416\u0443\u043a</Name>\r\n</VendorAdd>";
  const std::wstring item =
      L"<ItemAdd><![CDATA[<not an element>]]><!-- c --><Name>I</Name></ItemAdd>";
  // The line break between the first two requests is not part of either record, while those inside
  // the vendor's element are kept.
  const Answer answer =
      Submit(Document(L"<CustomerAddRq requestID=\"7\">" + customer + L"</CustomerAddRq>\r\n" +
                      L"<VendorAddRq requestID=\"8\">" + vendor + L"</VendorAddRq>" +
                      L"<ItemAddRq>" + item + L"</ItemAddRq>"));
  ASSERT_HRESULT_SUCCEEDED(answer.result);
  // A record's type is the request's name without AddRq, and its text is the element inside the
  // request, character for character as sent.
  const std::vector<Record> expected = {
      {L"Customer", customer}, {L"Vendor", vendor}, {L"Item", item}};
  EXPECT_EQ(simulator_->company().records(), expected);
  EXPECT_NE(answer.response.find(L"<CustomerAddRs requestID=\"7\" statusCode=\"0\""),
            std::wstring::npos);
  EXPECT_NE(answer.response.find(L"<VendorAddRs requestID=\"8\" statusCode=\"0\""),
            std::wstring::npos);
  // This request had no requestID, so statusCode must follow the name directly: the attribute is
  // left out, not written empty.
  EXPECT_NE(answer.response.find(L"<ItemAddRs statusCode=\"0\""), std::wstring::npos);
}

TEST_F(RequestServiceTest, AddedAccountsCountInLaterQueries) {
  simulator_->company() = Company();
  const Answer added = Submit(Document(
      L"<AccountAddRq requestID=\"1\"><AccountAdd><Name>Bank</Name></AccountAdd></AccountAddRq>"
      L"<AccountAddRq requestID=\"2\"><AccountAdd><Name>Caf\u00e9</Name></AccountAdd>"
      L"</AccountAddRq>"));
  ASSERT_HRESULT_SUCCEEDED(added.result);
  // An added account shows up in two places: by name in the list that queries answer from, and as
  // a record like anything else that is added.
  EXPECT_EQ(simulator_->company().accounts(), (std::vector<std::wstring>{L"Bank", L"Caf\u00e9"}));
  EXPECT_EQ(simulator_->company().records().size(), 2u);
  const Answer query = Submit(Widen(kAccountQuery));
  EXPECT_EQ(CountOf(query.response, L"<AccountRet>"), 2u);
}

// A request that cannot be met does not fail the call. The result is a success, and the error
// stands in the status of that request's own answer.
TEST_F(RequestServiceTest, FailingRequestsAnswerWithAnErrorStatus) {
  struct Row {
    const wchar_t* request;
    const wchar_t* response;
    int status;
  };
  // The answer's name ends in Rs in place of Rq, and a name without Rq gets Rs appended: Unheard
  // becomes UnheardRs. The last two rows are known requests with the wrong element inside or an
  // account without a name.
  const Row rows[] = {
      {L"<InvoiceModRq requestID=\"3\"/>", L"InvoiceModRs", kStatusUnknownRequest},
      {L"<Unheard requestID=\"3\"/>", L"UnheardRs", kStatusUnknownRequest},
      {L"<CustomerAddRq requestID=\"3\"><VendorAdd/></CustomerAddRq>", L"CustomerAddRs",
       kStatusBadAddRequest},
      {L"<AccountAddRq requestID=\"3\"><AccountAdd/></AccountAddRq>", L"AccountAddRs",
       kStatusBadAddRequest},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    const size_t accountsBefore = simulator_->company().account_count();
    const Answer answer = Submit(Document(row.request));
    ASSERT_HRESULT_SUCCEEDED(answer.result);
    const std::wstring expected = L"<" + std::wstring(row.response) +
                                  L" requestID=\"3\" statusCode=\"" + std::to_wstring(row.status) +
                                  L"\" statusSeverity=\"Error\"";
    EXPECT_NE(answer.response.find(expected), std::wstring::npos) << answer.response;
    // Compares with nothing rather than with a count before: no row may add a record, so the
    // company stays empty through all of them.
    EXPECT_TRUE(simulator_->company().records().empty());
    EXPECT_EQ(simulator_->company().account_count(), accountsBefore);
  }
}

// The failing request stands between two good ones, so the number of records tells whether
// processing went on after it.
TEST_F(RequestServiceTest, StopOnErrorStopsAtTheFirstFailingRequest) {
  const std::wstring requests =
      L"<CustomerAddRq requestID=\"1\"><CustomerAdd><Name>A</Name></CustomerAdd></CustomerAddRq>"
      L"<BogusRq requestID=\"2\"/>"
      L"<CustomerAddRq requestID=\"3\"><CustomerAdd><Name>B</Name></CustomerAdd></CustomerAddRq>";
  struct Row {
    const wchar_t* onError;
    size_t records;
  };
  // With stopOnError only A is added; with continueOnError both A and B are.
  for (const Row& row : {Row{L"stopOnError", 1}, Row{L"continueOnError", 2}}) {
    SCOPED_TRACE(row.onError);
    simulator_->company() = Company();
    const Answer answer = Submit(Document(requests, row.onError));
    ASSERT_HRESULT_SUCCEEDED(answer.result);
    EXPECT_EQ(simulator_->company().records().size(), row.records);
    // Requests after the stop get no answer at all, so answers to additions match the records. The
    // failing request itself is answered in both modes.
    EXPECT_EQ(CountOf(answer.response, L"<CustomerAddRs requestID="), row.records);
    EXPECT_EQ(CountOf(answer.response, L"<BogusRs requestID=\"2\""), 1u);
  }
}

TEST_F(RequestServiceTest, UnknownOrEmptyTicketsAreRefused) {
  for (const wchar_t* ticket : {L"", L"{not-a-ticket}"}) {
    SCOPED_TRACE(ticket);
    SetErrorInfo(0, nullptr);
    const Answer answer = SimulatorTest::Submit(service_.get(), ticket, Widen(kAccountQuery));
    EXPECT_EQ(answer.result, kNoSessionError);
    EXPECT_EQ(TakeErrorDescription(), kNoSessionDescription);
  }
  // Starts as a value that is not null, to show that the refusal sets the response to null. The
  // call is made directly because the helper builds its ticket from a string and does not pass a
  // null one.
  BSTR response = reinterpret_cast<BSTR>(1);
  zb::OwnedBstr request = zb::MakeBstrNothrow(Widen(kAccountQuery));
  EXPECT_EQ(service_->SubmitRequest(nullptr, request.get(), &response), kNoSessionError);
  EXPECT_EQ(response, nullptr);
}

TEST_F(RequestServiceTest, StoppedSessionsTakeNoMoreRequests) {
  zb::OwnedBstr ticket = zb::MakeBstrNothrow(ticket_);
  ASSERT_HRESULT_SUCCEEDED(service_->StopSession(ticket.get()));
  EXPECT_EQ(simulator_->open_sessions(), 0u);
  // The fixture's ticket_ still holds the text, but the session behind it is gone, so it is
  // refused like an unknown one. Stopping it again is refused too.
  EXPECT_EQ(Submit(Widen(kAccountQuery)).result, kNoSessionError);
  EXPECT_EQ(service_->StopSession(ticket.get()), kNoSessionError);
}

TEST_F(RequestServiceTest, NthSubmissionFailsAsInjected) {
  struct Row {
    bool errorInfo;
    const wchar_t* description;
  };
  const HRESULT injected = static_cast<HRESULT>(0x80040999L);
  for (const Row& row : {Row{true, L"Injected failure."}, Row{false, L""}}) {
    SCOPED_TRACE(row.errorInfo);
    Faults& faults = simulator_->faults();
    // Submissions are counted over the simulator's life, so the number is relative. With n made so
    // far, n + 1 succeeds, n + 2 is the malformed one, n + 3 fails as injected and n + 4 works
    // again. The malformed submission counts although it is refused.
    faults.failSubmissionNumber = simulator_->submissions() + 3;
    faults.submissionFailure = injected;
    faults.submissionErrorInfo = row.errorInfo;
    faults.submissionDescription = L"Injected failure.";
    EXPECT_HRESULT_SUCCEEDED(Submit(Widen(kAccountQuery)).result);
    // Leaves error information behind, which a failure without any must clear.
    EXPECT_EQ(Submit(L"<malformed").result, kMalformedRequestError);
    const Answer failed = Submit(Widen(kAccountQuery));
    EXPECT_EQ(failed.result, injected);
    EXPECT_TRUE(failed.response.empty());
    // Without injected error information the description must be empty and not the malformed
    // request's, which was never read.
    EXPECT_EQ(TakeErrorDescription(), row.description);
    EXPECT_HRESULT_SUCCEEDED(Submit(Widen(kAccountQuery)).result);
  }
}

TEST_F(RequestServiceTest, AnyCallFailsAsInjectedAndDoesNothingElse) {
  const HRESULT injected = static_cast<HRESULT>(0x80040998L);
  // The text put on the thread before the failing call. Finding it afterwards tells "left alone"
  // apart from "cleared".
  const wchar_t kEarlier[] = L"Error information from before.";
  // Each call, made twice: the injection picks the second.
  const struct {
    // The same name selects the call to fail, its counter and its journal entries, so it has to
    // match the journal's spelling.
    const wchar_t* operation;
    // The ticket is that of the fixture's session. Only SubmitRequest needs it; the session calls
    // open their own.
    std::function<HRESULT(SdkRequestService*, const std::wstring& ticket)> call;
  } kCalls[] = {
      {L"Connect", [](auto* s, auto&) { return s->Connect(nullptr, nullptr); }},
      {L"Disconnect", [](auto* s, auto&) { return s->Disconnect(); }},
      {L"StartSession",
       [](auto* s, auto&) {
         // A mark to recognise: a failed start must leave the caller's variable as it was. It is
         // no real string, so only the successful branch may take ownership of it.
         BSTR ticket = reinterpret_cast<BSTR>(1);
         const HRESULT result = s->StartSession(nullptr, 0, &ticket);
         if (SUCCEEDED(result)) {
           zb::OwnedBstr held(ticket);
           // Closes the session just opened, so a successful call leaves the number of open
           // sessions unchanged.
           EXPECT_HRESULT_SUCCEEDED(s->StopSession(held.get()));
         } else {
           EXPECT_EQ(ticket, reinterpret_cast<BSTR>(1));
         }
         return result;
       }},
      {L"StopSession",
       [](auto* s, auto&) {
         BSTR ticket = nullptr;
         // Opens a session of its own to stop, so the fixture's stays usable. If the stop is
         // refused this ticket is lost with the function, and the loop below gets it back from the
         // journal.
         EXPECT_HRESULT_SUCCEEDED(s->StartSession(nullptr, 0, &ticket));
         zb::OwnedBstr held(ticket);
         return s->StopSession(held.get());
       }},
      {L"SubmitRequest",
       [](auto* s, auto& ticket) {
         return SimulatorTest::Submit(s, ticket, Widen(kAccountQuery)).result;
       }},
      {L"GetVersionSecond",
       [](auto* s, auto&) {
         short value = -7;
         const HRESULT result = s->GetVersionSecond(&value);
         if (FAILED(result)) {
           EXPECT_EQ(value, -7);
         }
         return result;
       }},
  };
  for (const auto& row : kCalls) {
    for (const ErrorInfoOnFailure mode :
         {ErrorInfoOnFailure::Set, ErrorInfoOnFailure::Clear, ErrorInfoOnFailure::Leave}) {
      SCOPED_TRACE(std::wstring(row.operation) + L" " + std::to_wstring(static_cast<int>(mode)));
      // Counted anew for each mode, since earlier rounds made calls too. With 3 calls so far
      // number 5 is picked: the first call below succeeds and the second fails.
      simulator_->faults().failCalls = {
          CallFailure{row.operation, simulator_->calls_of(row.operation) + 2, injected, mode}};
      const size_t sessions = simulator_->open_sessions();
      EXPECT_HRESULT_SUCCEEDED(row.call(service_.get(), ticket_));
      const size_t recordsBefore = simulator_->company().records().size();
      const bool connectedBefore = simulator_->connected();
      // Set after the successful call and right before the failing one. For StopSession a
      // successful StartSession still comes between, and in Leave mode the text must survive that
      // as well.
      zb::ComPtr<ICreateErrorInfo> create;
      ASSERT_HRESULT_SUCCEEDED(CreateErrorInfo(create.put()));
      create->SetDescription(const_cast<LPOLESTR>(kEarlier));
      zb::ComPtr<IErrorInfo> earlier;
      ASSERT_HRESULT_SUCCEEDED(create.QueryInto(IID_IErrorInfo, earlier));
      SetErrorInfo(0, earlier.get());

      EXPECT_EQ(row.call(service_.get(), ticket_), injected);
      // A call that fails by injection is journalled too, with the injected result.
      EXPECT_EQ(simulator_->JournalOf(row.operation).back().result, injected);
      // Reading takes the information off the thread, so it is done once, before any other call
      // could replace it.
      const std::wstring description = TakeErrorDescription();
      switch (mode) {
        case ErrorInfoOnFailure::Set:
          EXPECT_EQ(description, InjectedFailureDescription(row.operation));
          break;
        case ErrorInfoOnFailure::Clear:
          EXPECT_EQ(description, L"");
          break;
        case ErrorInfoOnFailure::Leave:
          EXPECT_EQ(description, kEarlier);
          break;
      }
      // Nothing happened but the failure.
      EXPECT_EQ(simulator_->company().records().size(), recordsBefore);
      EXPECT_EQ(simulator_->connected(), connectedBefore);
      if (std::wstring(row.operation) == L"StopSession") {
        EXPECT_EQ(simulator_->open_sessions(), sessions + 1);  // the refused stop left it open
        simulator_->faults().failCalls.clear();
        // The journal's first argument is the ticket that the refused stop was given. Without this
        // the session would stay open and the count below would be one too high.
        zb::OwnedBstr left =
            zb::MakeBstrNothrow(*simulator_->JournalOf(L"StopSession").back().arguments[0]);
        EXPECT_HRESULT_SUCCEEDED(service_->StopSession(left.get()));
      }
      EXPECT_EQ(simulator_->open_sessions(), sessions);
      // A third call succeeds: the injection strikes one numbered call and not those after it.
      EXPECT_HRESULT_SUCCEEDED(row.call(service_.get(), ticket_));
    }
  }
  simulator_->faults().failCalls.clear();
  service_->Disconnect();
}

TEST_F(RequestServiceTest, TheObserverSeesEachCallWhileItRuns) {
  std::vector<std::pair<std::wstring, int>> seen;
  simulator_->faults().observeCall = [&](const JournalEntry& entry) {
    // Called from inside the running call, so the counter must read 1 here and 0 before and after.
    seen.emplace_back(entry.operation, ProductCallsUnderWay());
  };
  EXPECT_EQ(ProductCallsUnderWay(), 0);
  Submit(Widen(kAccountQuery));
  // Releases the last reference, which destroys the object. That is reported as an operation of
  // its own, the second entry seen.
  service_.reset();
  EXPECT_EQ(ProductCallsUnderWay(), 0);
  // The observer refers to a local variable of this test, while the simulator runs on until
  // TearDown. It has to go before that variable does.
  simulator_->faults().observeCall = nullptr;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(std::wstring(L"SubmitRequest"), 1));
  EXPECT_EQ(seen[1], std::make_pair(std::wstring(L"DestroyObject"), 1));
}

TEST_F(RequestServiceTest, JournalRecordsSubmissionsWithTheirArguments) {
  // Removes the entries the fixture's own calls left.
  simulator_->ClearJournal();
  const std::wstring request = Widen(kAccountQuery);
  Submit(request);
  SimulatorTest::Submit(service_.get(), L"", request);
  const std::vector<JournalEntry> entries = simulator_->JournalOf(L"SubmitRequest");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].arguments, (std::vector<std::optional<std::wstring>>{ticket_, request}));
  EXPECT_EQ(entries[0].result, S_OK);
  // An empty ticket is recorded as an empty string, which differs from the missing value used for
  // a null argument. Refused submissions are journalled like accepted ones.
  EXPECT_EQ(entries[1].arguments[0], std::wstring());
  EXPECT_EQ(entries[1].result, kNoSessionError);
}

TEST_F(RequestServiceTest, FastModeAcceptsAnythingWithoutParsing) {
  simulator_->faults().fastMode = true;
  simulator_->ClearJournal();
  const Answer answer = Submit(L"<not even xml");
  EXPECT_EQ(answer.result, S_OK);
  EXPECT_EQ(answer.response, kFastModeResponse);
  EXPECT_TRUE(simulator_->company().records().empty());
  const std::vector<JournalEntry> entries = simulator_->JournalOf(L"SubmitRequest");
  ASSERT_EQ(entries.size(), 1u);
  // In this mode the journal keeps the request's length instead of its text: "<not even xml" has
  // 13 characters.
  EXPECT_EQ(entries[0].arguments[1], std::wstring(L"13"));
  // The ticket still matters.
  EXPECT_EQ(SimulatorTest::Submit(service_.get(), L"", L"x").result, kNoSessionError);
}

}  // namespace
}  // namespace zsim::testing
