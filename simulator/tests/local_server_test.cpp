// ZentavoSim.exe as the product is reached: a COM local server in a process
// of its own, every call carried by the system's type-library marshaller.

#include "local_server_fixture.h"

namespace zsim::testing {
namespace {

size_t CountOfText(const std::wstring& text, const std::wstring& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST_F(LocalServerTest, TextsArriveByteForByte) {
  ASSERT_NO_FATAL_FAILURE(StartProduct());
  ASSERT_NO_FATAL_FAILURE(CreateService());
  std::wstring large(100 * 1024, L'x');
  for (size_t i = 0; i < large.size(); i += 97) large[i] = static_cast<wchar_t>(0x20 + i % 0x5000);
  const std::vector<std::optional<std::wstring>> texts = {
      std::nullopt,
      std::wstring(),
      std::wstring(L"Migration \u00e9\u00df\u65e5\u672c \U0001F600"),
      std::wstring(L"lone \xD800 and \xDC00 surrogates"),
      std::wstring(L"embedded") + std::wstring(1, L'\0') + L"NUL",
      std::wstring(L"tab\tCR\rLF\n"),
      large,
  };
  for (const auto& first : texts) {
    const zb::OwnedBstr text1(first ? zb::MakeBstrNothrow(*first) : zb::OwnedBstr());
    const zb::OwnedBstr text2(first ? zb::MakeBstrNothrow(*first + L"2") : zb::OwnedBstr());
    EXPECT_HRESULT_SUCCEEDED(service_->Connect(text1.get(), text2.get()));
  }
  const std::vector<JournalEntry> calls = Calls();
  ASSERT_EQ(calls.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    const JournalEntry& call = calls[i];
    ASSERT_EQ(call.operation, L"Connect");
    ASSERT_EQ(call.arguments.size(), 2u);
    EXPECT_TRUE(call.arguments[0] == texts[i]);
    EXPECT_TRUE(call.arguments[1] ==
                (texts[i] ? std::optional<std::wstring>(*texts[i] + L"2") : std::nullopt));
  }
}

// A document of add requests of several kinds, a refused one among them, and
// a query, with markup that a parser would write otherwise.
std::wstring MixedDocument(const std::wstring& ticketNote) {
  return L"<?xml version=\"1.0\" ?>\r\n<!DOCTYPE ZVXML PUBLIC '-//DOVREL//DTD ZVXML ZVD 1.0//EN' >"
         L"\r\n<ZVXML><ZVXMLMsgsRq onError = \"continueOnError\">"
         L"<CustomerAddRq requestID = \"1\"><CustomerAdd><Name>K\u00f6gy\u014d &amp; "
         L"S\u00f6hne " +
         ticketNote +
         L"</Name><Note/></CustomerAdd></CustomerAddRq>"
         L"<VendorAddRq requestID='2'><VendorAdd><Name>\U0001F600 Ltd</Name></VendorAdd>"
         L"</VendorAddRq>"
         L"<InvoiceAddRq requestID=\"3\"></InvoiceAddRq>"
         L"<AccountAddRq requestID=\"4\"><AccountAdd><Name>Bank &#x263A;</Name></AccountAdd>"
         L"</AccountAddRq>"
         L"<AccountQueryRq requestID=\"5\"></AccountQueryRq>"
         L"</ZVXMLMsgsRq></ZVXML>\r\n";
}

TEST_F(LocalServerTest, ResponsesAreTheInProcessProductsByteForByte) {
  ASSERT_NO_FATAL_FAILURE(StartProduct());
  ASSERT_NO_FATAL_FAILURE(CreateService());
  const std::wstring ticket = StartSession();
  EXPECT_EQ(ticket, L"{SIM-SESSION-1}");
  Company inProcess = Company::MakeNew();
  for (const wchar_t* note : {L"first", L"second"}) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(note)));
    const std::wstring request = MixedDocument(note);
    const RequestOutcome expected = ProcessRequest(request, inProcess);
    ASSERT_HRESULT_SUCCEEDED(expected.result);
    const Answer answer = Submit(ticket, request);
    EXPECT_EQ(answer.result, S_OK);
    ASSERT_TRUE(answer.response);
    EXPECT_EQ(*answer.response, expected.response);
    // Every response element says how its request went.
    EXPECT_EQ(CountOfText(*answer.response, L" statusCode=\""), 5u);
    EXPECT_EQ(CountOfText(*answer.response, L" statusSeverity=\""), 5u);
    EXPECT_EQ(CountOfText(*answer.response, L" statusMessage=\""), 5u);
  }
  const std::vector<JournalEntry> calls = Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].arguments.at(1), MixedDocument(L"first"));
  EXPECT_EQ(calls[2].arguments.at(0), ticket);

  // The company file holds what the in-process product made of the same
  // requests, markup as it was sent.
  const std::optional<Company> saved = Company::Load(company_.path());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->records(), inProcess.records());
  EXPECT_EQ(saved->accounts(), inProcess.accounts());
}

TEST_F(LocalServerTest, RefusedDocumentsCarryTheirErrorInformationAcross) {
  ASSERT_NO_FATAL_FAILURE(StartProduct());
  ASSERT_NO_FATAL_FAILURE(CreateService());
  const std::wstring ticket = StartSession();
  const Answer malformed = Submit(ticket, L"<ZVXML><ZVXMLMsgsRq>");
  EXPECT_EQ(malformed.result, kMalformedRequestError);
  ExpectErrorDescription(kMalformedRequestDescription);
  const Answer noSession = Submit(L"{not a ticket}", MixedDocument(L"x"));
  EXPECT_EQ(noSession.result, kNoSessionError);
  ExpectErrorDescription(kNoSessionDescription);
}

struct FaultCase {
  const char* row;
  std::vector<std::wstring> options;
  // Makes the call that the fault concerns on the service, gives its result.
  HRESULT (*call)(SdkRequestService* service, const std::wstring& ticket);
  HRESULT expected;
  const wchar_t* description;  // of the error information
};

HRESULT ReadSecondVersion(SdkRequestService* service, const std::wstring&) {
  short value = 77;
  const HRESULT result = service->GetVersionSecond(&value);
  return SUCCEEDED(result) && value != 0 ? E_UNEXPECTED : result;
}
HRESULT ConnectNulls(SdkRequestService* service, const std::wstring&) {
  return service->Connect(nullptr, nullptr);
}
HRESULT SubmitQuery(SdkRequestService* service, const std::wstring& ticket) {
  const zb::OwnedBstr ticketText(zb::MakeBstrNothrow(ticket));
  const zb::OwnedBstr request(
      zb::MakeBstrNothrow(L"<ZVXML><ZVXMLMsgsRq><AccountQueryRq/></ZVXMLMsgsRq></ZVXML>"));
  BSTR raw = nullptr;
  const HRESULT result = service->SubmitRequest(ticketText.get(), request.get(), &raw);
  const zb::OwnedBstr response(raw);
  return result;
}
HRESULT StartAnotherSession(SdkRequestService* service, const std::wstring&) {
  BSTR raw = nullptr;
  const HRESULT result = service->StartSession(nullptr, 0, &raw);
  const zb::OwnedBstr ticket(raw);
  return result;
}

std::vector<FaultCase> FaultCases() {
  return {
      {"failing version read",
       {L"--fail-version-read", L"2", L"--version-failure", L"0x80045001"},
       ReadSecondVersion,
       static_cast<HRESULT>(0x80045001L),
       L"The version is not available."},
      {"refused connect",
       {L"--refuse-connect=0x80040155"},
       ConnectNulls,
       static_cast<HRESULT>(0x80040155L),
       L"Could not connect to the product."},
      {"failing first submission with a description",
       {L"--fail-submission", L"1", L"--submission-failure", L"0x80045555",
        L"--submission-description", L"Der Server ist überlastet"},
       SubmitQuery,
       static_cast<HRESULT>(0x80045555L),
       L"Der Server ist \u00fcberlastet"},
      {"refused session",
       {L"--refuse-session=0x80040111"},
       StartAnotherSession,
       static_cast<HRESULT>(0x80040111L),
       L"Could not begin a session."},
  };
}

TEST_F(LocalServerTest, InjectedFaultsCrossTheBoundary) {
  for (const FaultCase& row : FaultCases()) {
    SCOPED_TRACE(row.row);
    ASSERT_NO_FATAL_FAILURE(StartProduct(row.options));
    ASSERT_NO_FATAL_FAILURE(CreateService());
    std::wstring ticket;
    if (row.call != StartAnotherSession) ticket = StartSession();
    const HRESULT result = row.call(service_.get(), ticket);
    EXPECT_EQ(result, row.expected);
    ExpectErrorDescription(row.description);
    service_.reset();
    EXPECT_EQ(product_->Close(), 0u);
    product_.reset();
  }
}

TEST_F(LocalServerTest, VersionTicketAndRefusedServiceAsTheOptionsSay) {
  ASSERT_NO_FATAL_FAILURE(StartProduct({L"--version", L"14.-2.300", L"--empty-ticket"}));
  ASSERT_NO_FATAL_FAILURE(CreateService());
  short values[3] = {0, 0, 0};
  EXPECT_HRESULT_SUCCEEDED(service_->GetVersionFirst(&values[0]));
  EXPECT_HRESULT_SUCCEEDED(service_->GetVersionSecond(&values[1]));
  EXPECT_HRESULT_SUCCEEDED(service_->GetVersionThird(&values[2]));
  EXPECT_EQ(values[0], 14);
  EXPECT_EQ(values[1], -2);
  EXPECT_EQ(values[2], 300);
  BSTR raw = nullptr;
  EXPECT_HRESULT_SUCCEEDED(service_->StartSession(nullptr, 0, &raw));
  const zb::OwnedBstr ticket(raw);
  // Empty, yet not null: the marshaller keeps the two apart.
  EXPECT_NE(ticket.get(), nullptr);
  EXPECT_EQ(SysStringLen(ticket.get()), 0u);
  service_.reset();
  product_->Close();

  ASSERT_NO_FATAL_FAILURE(StartProduct({L"--refuse-service=0x80040112"}));
  zb::ComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(CLSID_SdkRequestService, nullptr, CLSCTX_ALL, IID_IUnknown,
                             object.put_void()),
            static_cast<HRESULT>(0x80040112L));
  EXPECT_FALSE(object);
}

TEST_F(LocalServerTest, EveryAcceptedDocumentIsInTheCompanyFileAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartProduct());
  ASSERT_NO_FATAL_FAILURE(CreateService());
  const std::wstring ticket = StartSession();
  ASSERT_EQ(Submit(ticket, MixedDocument(L"first")).result, S_OK);
  // Read while the product runs: nothing waits for it to end.
  std::optional<Company> saved = Company::Load(company_.path());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->records().size(), 3u);
  EXPECT_EQ(Submit(ticket, L"<ZVXML>cut off").result, kMalformedRequestError);
  saved = Company::Load(company_.path());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->records().size(), 3u);
  ASSERT_EQ(Submit(ticket, MixedDocument(L"second")).result, S_OK);
  saved = Company::Load(company_.path());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->records().size(), 6u);
  EXPECT_EQ(saved->account_count(), Company::kDefaultAccountCount + 2);
}

TEST_F(LocalServerTest, TheWindowShowsTheCompanyItsCountsAndTheLastRequests) {
  ASSERT_NO_FATAL_FAILURE(StartProduct());
  const std::wstring name = company_.path().substr(company_.path().find_last_of(L"\\/") + 1);
  EXPECT_EQ(WindowText(product_->window()),
            name.substr(0, name.size() - 4) + L" - Zentavo (simulated)");
  ASSERT_NO_FATAL_FAILURE(CreateService());
  const zb::OwnedBstr text(zb::MakeBstrNothrow(L"Migration"));
  EXPECT_HRESULT_SUCCEEDED(service_->Connect(text.get(), nullptr));
  const std::wstring ticket = StartSession();
  const std::wstring request = MixedDocument(L"shown");
  ASSERT_EQ(Submit(ticket, request).result, S_OK);

  const std::wstring counts =
      AwaitText(GetDlgItem(product_->window(), kCountsControlId), L"Submissions: 1");
  for (const wchar_t* expected :
       {L"Records: 3\r\n", L"  Customer: 1\r\n", L"  Vendor: 1\r\n", L"  Account: 1\r\n",
        L"Accounts: 3\r\n", L"Submissions: 1", L"Open sessions: 1", L"Connected: yes"}) {
    EXPECT_NE(counts.find(expected), std::wstring::npos)
        << ::testing::PrintToString(std::wstring(expected)) << " in "
        << ::testing::PrintToString(counts);
  }
  const std::wstring requests =
      AwaitText(GetDlgItem(product_->window(), kRequestsControlId), L"SubmitRequest");
  EXPECT_EQ(requests,
            L"Connect(\"Migration\", null) -> 0x00000000\r\n"
            L"StartSession(null, \"0\") -> 0x00000000\r\n"
            L"SubmitRequest: " +
                std::to_wstring(request.size()) +
                L" characters, 3 records added -> 0x00000000\r\n");
}

TEST_F(LocalServerTest, MakeCompanyFileCreatesTheFileAndOpensIt) {
  ASSERT_NO_FATAL_FAILURE(StartProduct());
  const ScratchFile made(L"made by the product.zvw");
  {
    zb::ComPtr<DesktopApplication> application;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_DesktopApplication, nullptr, CLSCTX_ALL,
                                              IID_DesktopApplication, application.put_void()));
    const zb::OwnedBstr path(zb::MakeBstrNothrow(made.path()));
    zb::ComPtr<IUnknown> created;
    EXPECT_HRESULT_SUCCEEDED(application->MakeCompanyFile(path.get(), created.put()));
    EXPECT_TRUE(created);
    // Operations that the library never calls answer, and say they are none.
    EXPECT_EQ(application->Reserved7(), E_NOTIMPL);
  }
  const std::optional<Company> company = Company::Load(made.path());
  ASSERT_TRUE(company);
  EXPECT_EQ(company->account_count(), Company::kDefaultAccountCount);
  EXPECT_TRUE(company->records().empty());
  const std::wstring name = made.path().substr(made.path().find_last_of(L"\\/") + 1);
  const std::wstring title = name.substr(0, name.size() - 4) + L" - Zentavo (simulated)";
  EXPECT_EQ(AwaitText(product_->window(), title), title);
  // The new company is the open one: what is imported now goes there.
  ASSERT_NO_FATAL_FAILURE(CreateService());
  ASSERT_EQ(Submit(StartSession(), MixedDocument(L"new")).result, S_OK);
  EXPECT_EQ(Company::Load(made.path())->records().size(), 3u);
  EXPECT_TRUE(Company::Load(company_.path())->records().empty());
}

// ---------------------------------------------------------------------------
// Lifetime
// ---------------------------------------------------------------------------

TEST_F(LocalServerTest, StartedByComItEndsWithItsLastObject) {
  ASSERT_EQ(FindWindowA(kZentavoMainWindowClass, nullptr), nullptr);
  ASSERT_NO_FATAL_FAILURE(CreateService());
  const HWND window = FindWindowA(kZentavoMainWindowClass, nullptr);
  ASSERT_NE(window, nullptr);
  product_ = ProductProcess::Adopt(window);
  ASSERT_TRUE(product_);
  EXPECT_EQ(WindowText(window), L"No company file - Zentavo (simulated)");
  short first = 0;
  EXPECT_HRESULT_SUCCEEDED(service_->GetVersionFirst(&first));
  EXPECT_EQ(first, 13);
  service_.reset();
  DWORD exitCode = 1;
  EXPECT_TRUE(product_->WaitForEnd(20000, &exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(LocalServerTest, ClosingTheWindowEndsTheProductWhileClientsHoldItsObjects) {
  ASSERT_NO_FATAL_FAILURE(StartProduct());
  ASSERT_NO_FATAL_FAILURE(CreateService());
  const std::wstring ticket = StartSession();
  EXPECT_EQ(product_->Close(), 0u);
  // The proxy outlives its object: calls fail, and none hangs.
  EXPECT_TRUE(FAILED(Submit(ticket, MixedDocument(L"late")).result));
  short value = 0;
  EXPECT_TRUE(FAILED(service_->GetVersionFirst(&value)));
}

}  // namespace
}  // namespace zsim::testing
