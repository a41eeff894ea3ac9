// ZentavoSim.exe as the product is reached: a COM local server in a process
// of its own, every call carried by the system's type-library marshaller.

#include <gtest/gtest.h>
#include <objbase.h>
#include <oleauto.h>

#include <memory>
#include <string>
#include <vector>

#include "bstr.h"
#include "journal_file.h"
#include "platform/com_apartment.h"
#include "platform/com_ptr.h"
#include "platform/scoped_resource.h"
#include "product/desktop_sdk.h"
#include "product_process.h"
#include "product_window.h"
#include "registration.h"
#include "request_processor.h"
#include "sdk_type_library.h"
#include "support/registry_snapshot.h"

namespace zsim::testing {
namespace {

// The text form is 38 characters, braces included, plus the terminator, so 40 are enough. It is
// the spelling that the key names below CLSID and Interface use.
std::wstring GuidText(REFGUID id) {
  wchar_t text[40] = {};
  StringFromGUID2(id, text, 40);
  return text;
}

// The default value (or |name|) of a key below HKEY_CLASSES_ROOT; "<missing>"
// when there is none.
std::wstring ClassesRootValue(const std::wstring& keyPath, const wchar_t* name = nullptr) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) {
    return L"<missing>";
  }
  const zb::ScopedRegistryKey key(raw);
  wchar_t value[1024] = {};
  // One character is held back from the size because the registry does not promise a terminated
  // value; the zeroed buffer then ends the text. A value too long for the rest fails the query and
  // reads as "<unreadable>", as does one that is absent from an existing key.
  DWORD size = sizeof value - sizeof(wchar_t);
  DWORD type = 0;
  if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return L"<unreadable>";
  }
  return value;
}

bool ClassesRootKeyExists(const std::wstring& keyPath) {
  HKEY raw = nullptr;
  // Any failure to open counts as absence, not just a missing key.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) {
    return false;
  }
  const zb::ScopedRegistryKey key(raw);
  return true;
}

size_t CountOfText(const std::wstring& text, const std::wstring& what) {
  size_t count = 0;
  // The search resumes one character after each match, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

std::wstring Lowered(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

class RegistrationTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // GoogleTest runs this after a failed assertion as well, so the next test can again expect an
    // empty registration.
    RunProductProgram({L"/UnregServer"});
    // What a test wrote for another server, which /UnregServer leaves.
    for (const std::wstring& key : ProductRegistrationKeys()) {
      // The result is not looked at, since a key that is already gone is the usual case here.
      RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    }
  }
  // Held for the whole test, because CoCreateInstance needs COM initialised on the calling thread.
  zb::ComApartment apartment_;
};

void WriteClassesRootText(const std::wstring& keyPath, const std::wstring& text) {
  HKEY raw = nullptr;
  // Missing parent keys are created on the way and an existing key is opened, so writing over an
  // earlier registration works. A failed assertion leaves this helper alone; its caller carries
  // on.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &raw, nullptr),
            ERROR_SUCCESS);
  const zb::ScopedRegistryKey key(raw);
  // The size is in bytes and includes the terminator, as REG_SZ asks: "abc" is written as (3 + 1)
  // * 2 = 8 bytes.
  ASSERT_EQ(
      RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
      ERROR_SUCCESS);
}

// The product's classes registered with |server| as their command line,
// with the names that lead to them, as an installation leaves them.
void WriteRegistrationOf(const std::wstring& server) {
  const std::wstring application = GuidText(CLSID_DesktopApplication);
  // Only the class keys and the names are written, without Interface or TypeLib keys. The tests
  // count on the product judging whose registration it is by the command line under LocalServer32.
  WriteClassesRootText(L"CLSID\\" + GuidText(CLSID_SdkRequestService) + L"\\LocalServer32", server);
  WriteClassesRootText(L"CLSID\\" + application + L"\\LocalServer32", server);
  WriteClassesRootText(L"Zentavo.Application\\CLSID", application);
  WriteClassesRootText(L"Zentavo.Application\\CurVer", L"Zentavo.Application.1");
  WriteClassesRootText(L"Zentavo.Application.1\\CLSID", application);
}

// One text for all the product's keys, so that comparing it before and after a run shows a change
// to any of them, not just to the command line.
std::wstring Registration() { return zb_test::ClassesRootSnapshot(ProductRegistrationKeys()); }

void ExpectRegistered() {
  const std::wstring service = L"CLSID\\" + GuidText(CLSID_SdkRequestService);
  const std::wstring application = L"CLSID\\" + GuidText(CLSID_DesktopApplication);
  // The quotation marks are part of what is expected. A registration that still holds an unquoted
  // path fails here, which is how a test can tell that /RegServer has rewritten it.
  const std::wstring server = L"\"" + Lowered(ProductProgramPath()) + L"\"";
  // The registered path is the program's own full path; ours may differ in
  // case and slashes only.
  auto normalised = [](std::wstring path) {
    // Both sides pass through this, so "C:/Sim/A.exe" and "c:\sim\a.exe" compare equal while a
    // different folder or a missing quotation mark still shows.
    for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
    return Lowered(path);
  };
  EXPECT_EQ(normalised(ClassesRootValue(service + L"\\LocalServer32")), normalised(server));
  EXPECT_EQ(normalised(ClassesRootValue(application + L"\\LocalServer32")), normalised(server));
  EXPECT_EQ(ClassesRootValue(L"Zentavo.Application\\CurVer"), L"Zentavo.Application.1");
  EXPECT_EQ(ClassesRootValue(L"Zentavo.Application\\CLSID"), GuidText(CLSID_DesktopApplication));
  EXPECT_EQ(ClassesRootValue(L"Zentavo.Application.1\\CLSID"), GuidText(CLSID_DesktopApplication));
  for (REFIID iid : {IID_SdkRequestService, IID_DesktopApplication}) {
    const std::wstring key = L"Interface\\" + GuidText(iid);
    // This is the class of the system's type-library marshaller. It builds proxy and stub from the
    // library named under TypeLib, so an interface needs both entries before its calls can leave
    // the process.
    EXPECT_EQ(ClassesRootValue(key + L"\\ProxyStubClsid32"),
              L"{00020424-0000-0000-C000-000000000046}")
        << key;
    EXPECT_EQ(ClassesRootValue(key + L"\\TypeLib"), GuidText(kSdkTypeLibraryId)) << key;
  }

  // The registered type library describes both interfaces as the marshaller
  // needs them: automation-compatible, every operation in its place.
  zb::ComPtr<ITypeLib> library;
  // The library is found by its registry entry, not by a path the test knows, so a wrong path or
  // version written by /RegServer fails here.
  ASSERT_HRESULT_SUCCEEDED(LoadRegTypeLib(kSdkTypeLibraryId, kSdkTypeLibraryMajor,
                                          kSdkTypeLibraryMinor, LOCALE_NEUTRAL, library.put()));
  const struct {
    REFIID iid;
    UINT operations;
    const wchar_t* last;
  } interfaces[] = {{IID_SdkRequestService, 10, L"GetVersionThird"},
                    {IID_DesktopApplication, 10, L"MakeCompanyFile"}};
  for (const auto& entry : interfaces) {
    zb::ComPtr<ITypeInfo> info;
    ASSERT_HRESULT_SUCCEEDED(library->GetTypeInfoOfGuid(entry.iid, info.put()));
    TYPEATTR* attributes = nullptr;
    ASSERT_HRESULT_SUCCEEDED(info->GetTypeAttr(&attributes));
    // The count covers the interface's own operations and leaves out those inherited from
    // IUnknown.
    EXPECT_EQ(attributes->cFuncs, entry.operations);
    EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
    info->ReleaseTypeAttr(attributes);
    FUNCDESC* last = nullptr;
    ASSERT_HRESULT_SUCCEEDED(info->GetFuncDesc(entry.operations - 1, &last));
    // The offset is in bytes. IUnknown takes slots 0 to 2, so the tenth operation, index 9,
    // belongs in slot 3 + 9 = 12. An operation left out or added in the library would move the
    // last one, and calls would then reach the wrong function.
    EXPECT_EQ(last->oVft, 12 * sizeof(void*));
    BSTR raw = nullptr;
    UINT count = 0;
    // With room for a single name, GetNames gives the operation's own and leaves out its
    // parameters. It needs the member id from the description, which therefore is released
    // afterwards.
    info->GetNames(last->memid, &raw, 1, &count);
    const zb::OwnedBstr name(raw);
    EXPECT_EQ(zb::BstrText(name.get()), entry.last);
    info->ReleaseFuncDesc(last);
  }
}

void ExpectNothingRegistered() {
  for (const std::wstring& key : ProductRegistrationKeys()) {
    // The narrowing for the message does for key names in plain ASCII.
    EXPECT_FALSE(ClassesRootKeyExists(key)) << std::string(key.begin(), key.end());
  }
}

// Starts from an empty registry, which every test of this suite must leave behind. The second
// round of each loop shows that repeating a command is no error: registering finds its own keys,
// and unregistering finds none and still exits with 0.
TEST_F(RegistrationTest, RegisteringTwiceWritesTheSameKeysAndUnregisteringRemovesThemAll) {
  ExpectNothingRegistered();
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    const ProgramRun run = RunProductProgram({L"/RegServer"});
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    ExpectRegistered();
  }
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    // Spelled with a dash and in lower case here, unlike elsewhere, so that both forms of the
    // switch are covered.
    const ProgramRun run = RunProductProgram({L"-unregserver"});
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    ExpectNothingRegistered();
  }
}

TEST_F(RegistrationTest, AnotherServersRegistrationStaysUnlessReplacedOnPurpose) {
  // The command line has an argument after its quoted path, so the product has to find the program
  // within it.
  WriteRegistrationOf(L"\"C:\\Program Files\\Zentavo\\Zentavo.exe\" /automation");
  const std::wstring installed = Registration();

  // A refusal has its own exit code, 3, names the other server and mentions the switch that
  // overrides it. The snapshot proves that it wrote nothing before it refused.
  const ProgramRun refused = RunProductProgram({L"/RegServer"});
  EXPECT_EQ(refused.exitCode, 3u) << refused.output;
  EXPECT_TRUE(
      refused.has("registered with another server, \"C:\\Program Files\\Zentavo\\Zentavo.exe\""))
      << refused.output;
  EXPECT_TRUE(refused.has("--force")) << refused.output;
  EXPECT_EQ(Registration(), installed);

  // Leaving another server's keys alone counts as success, hence exit code 0 with a remark in the
  // output.
  const ProgramRun unregistered = RunProductProgram({L"/UnregServer"});
  EXPECT_EQ(unregistered.exitCode, 0u) << unregistered.output;
  EXPECT_TRUE(unregistered.has("left in place")) << unregistered.output;
  EXPECT_EQ(Registration(), installed);

  // After a forced registration the keys are the product's own, so the next /UnregServer removes
  // them all and has nothing to remark on.
  const ProgramRun forced = RunProductProgram({L"/RegServer", L"--force"});
  EXPECT_EQ(forced.exitCode, 0u) << forced.output;
  ExpectRegistered();
  const ProgramRun removed = RunProductProgram({L"/UnregServer"});
  EXPECT_EQ(removed.exitCode, 0u) << removed.output;
  EXPECT_FALSE(removed.has("left in place")) << removed.output;
  ExpectNothingRegistered();
}

TEST_F(RegistrationTest, ItsOwnPathSpelledOtherwiseIsItsOwnRegistration) {
  // Unquoted, lower case, forward slashes: the same program.
  std::wstring own = Lowered(ProductProgramPath());
  for (wchar_t& c : own) c = c == L'\\' ? L'/' : c;
  WriteRegistrationOf(own);
  const ProgramRun registered = RunProductProgram({L"/RegServer"});
  EXPECT_EQ(registered.exitCode, 0u) << registered.output;
  ExpectRegistered();
  // Written again because /RegServer has just replaced the odd spelling with its own; /UnregServer
  // has to recognise it as well.
  WriteRegistrationOf(own);
  const ProgramRun removed = RunProductProgram({L"/UnregServer"});
  EXPECT_EQ(removed.exitCode, 0u) << removed.output;
  ExpectNothingRegistered();
}

TEST_F(RegistrationTest, AnUnregisteredProductCannotBeMadeAndNoneStarts) {
  zb::ComPtr<IUnknown> object;
  const HRESULT result = CoCreateInstance(CLSID_SdkRequestService, nullptr, CLSCTX_ALL,
                                          IID_IUnknown, object.put_void());
  EXPECT_EQ(result, REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(object);
  // The failed activation must not have started the program as a side effect, and its main window
  // would give it away.
  EXPECT_EQ(FindWindowA(kZentavoMainWindowClass, nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Calls across the process boundary
// ---------------------------------------------------------------------------

class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body but not TearDown, which is why that allows for a
    // product that was never started.
    ASSERT_HRESULT_SUCCEEDED(apartment_.hr());
    ASSERT_TRUE(registration_.ok());
  }
  void TearDown() override {
    // The proxy is released while the server still runs, so the release can reach it. Closing the
    // product first would leave a proxy without a server, which one test below does on purpose.
    service_.reset();
    if (product_) product_->Close();
  }

  // Starts the product on the scratch company with a journal, with |extra|
  // options.
  void StartProduct(std::vector<std::wstring> extra = {}) {
    std::vector<std::wstring> arguments = {L"--company", company_.path(), L"--journal",
                                           journal_.path()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // Assigning drops the previous ProductProcess, so a test that starts a second product closes
    // the first itself. The assertion below ends this helper alone; callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    product_ = ProductProcess::Start(arguments);
    ASSERT_TRUE(product_);
  }

  void CreateService() {
    // Reaches the product that is already running. With none running, COM starts the registered
    // program instead, without the scratch company or the journal, so StartProduct comes first
    // except where that start is the test.
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_SdkRequestService, nullptr, CLSCTX_ALL,
                                              IID_SdkRequestService, service_.put_void()));
    ASSERT_TRUE(service_);
  }

  std::wstring StartSession() {
    // Starts as null so that a failed call leaves nothing stray for the owner below to free. A
    // BSTR returned through an out parameter belongs to the caller.
    BSTR raw = nullptr;
    EXPECT_HRESULT_SUCCEEDED(service_->StartSession(nullptr, 0, &raw));
    const zb::OwnedBstr ticket(raw);
    return zb::BstrText(ticket.get());
  }

  struct Answer {
    HRESULT result;
    std::optional<std::wstring> response;
  };
  // Makes no assertion about the result, because callers expect refusals as well as successes. A
  // refused call's error information must be read right after this, before another call replaces
  // it.
  Answer Submit(const std::wstring& ticket, const std::wstring& request) {
    const zb::OwnedBstr ticketText(zb::MakeBstrNothrow(ticket));
    const zb::OwnedBstr requestText(zb::MakeBstrNothrow(request));
    BSTR raw = nullptr;
    const HRESULT result = service_->SubmitRequest(ticketText.get(), requestText.get(), &raw);
    const zb::OwnedBstr response(raw);
    return Answer{result, BstrArgument(response.get())};
  }

  // The calls journalled so far, object lifecycle left out.
  std::vector<JournalEntry> Calls() {
    // The journal is read while the product is still running, so tests can look at their calls
    // without closing it first.
    const std::optional<std::vector<JournalEntry>> entries = ReadJournalFile(journal_.path());
    EXPECT_TRUE(entries);
    std::vector<JournalEntry> calls;
    // A journal that could not be read has failed the expectation above and counts as empty here,
    // so the caller's check of the size fails instead of reading a missing entry.
    for (const JournalEntry& entry : entries.value_or(std::vector<JournalEntry>{})) {
      // Without the lifecycle entries the indices follow the test's own calls: after a session and
      // two submissions, entry 0 is StartSession and entries 1 and 2 are the documents.
      if (entry.operation != L"CreateObject" && entry.operation != L"DestroyObject") {
        calls.push_back(entry);
      }
    }
    return calls;
  }

  // The thread's error information after a failed call is the product's,
  // when the system carries it across at all: Wine 8 carries none between
  // processes.
  static void ExpectErrorDescription(const wchar_t* expected) {
    const std::wstring description = TakeErrorDescription();
    // Without error information the check passes unmade, so on such a system the HRESULT alone
    // tells the failures apart.
    if (description != L"<none>") {
      EXPECT_EQ(description, expected);
    }
  }

  static std::wstring TakeErrorDescription() {
    zb::ComPtr<IErrorInfo> info;
    // GetErrorInfo hands the object over and clears it for the thread, so a description can be
    // taken once per failure. With none set it returns S_FALSE, which is a success code; the
    // comparison is therefore with S_OK and not by SUCCEEDED.
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return L"<none>";
    BSTR raw = nullptr;
    info->GetDescription(&raw);
    const zb::OwnedBstr description(raw);
    return zb::BstrText(description.get());
  }

  // Members are destroyed in reverse order, so the apartment, being first, outlasts the service
  // pointer, whose release needs COM still initialised.
  zb::ComApartment apartment_;
  ProductRegistration registration_;
  ScratchFile company_{L"books.zvw"};
  ScratchFile journal_{L"journal.txt"};
  std::unique_ptr<ProductProcess> product_;
  zb::ComPtr<SdkRequestService> service_;
};

TEST_F(LocalServerTest, TextsArriveByteForByte) {
  ASSERT_NO_FATAL_FAILURE(StartProduct());
  ASSERT_NO_FATAL_FAILURE(CreateService());
  std::wstring large(100 * 1024, L'x');
  // Every 97th character gets a value of its own, so a shifted or cut block shows: index 0 becomes
  // 0x20 and index 97 becomes 0x81. The highest possible is 0x20 + 0x4FFF = 0x501F, which stays
  // below the surrogates, and none is NUL.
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
    // A missing text goes out as a null BSTR and an empty one as a BSTR of length zero; the
    // journal has to keep the two apart.
    const zb::OwnedBstr text1(first ? zb::MakeBstrNothrow(*first) : zb::OwnedBstr());
    // The added "2" makes the arguments differ, so swapping them or sending one twice would show.
    const zb::OwnedBstr text2(first ? zb::MakeBstrNothrow(*first + L"2") : zb::OwnedBstr());
    EXPECT_HRESULT_SUCCEEDED(service_->Connect(text1.get(), text2.get()));
  }
  const std::vector<JournalEntry> calls = Calls();
  // No session is started in this test, so each journalled call belongs to the text of the same
  // index.
  ASSERT_EQ(calls.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    const JournalEntry& call = calls[i];
    ASSERT_EQ(call.operation, L"Connect");
    ASSERT_EQ(call.arguments.size(), 2u);
    // Compared inside EXPECT_TRUE, which keeps the text of 102400 characters out of a failure
    // message.
    EXPECT_TRUE(call.arguments[0] == texts[i]);
    EXPECT_TRUE(call.arguments[1] ==
                (texts[i] ? std::optional<std::wstring>(*texts[i] + L"2") : std::nullopt));
  }
}

// A document of add requests of several kinds, a refused one among them, and
// a query, with markup that a parser would write otherwise.
std::wstring MixedDocument(const std::wstring& ticketNote) {
  // Five requests, of which three add a record: customer, vendor and account. The invoice request
  // is empty and is the refused one, and continueOnError lets the two after it run. Each
  // submission therefore adds three records and one account, which the counts in the tests below
  // rest on.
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
  // Both documents go into this one company, as they do into the product's, so the second pair of
  // responses also compares what the first document left behind.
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
  // One StartSession and two submissions. A submission is journalled with the ticket as argument 0
  // and the document as argument 1.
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
  // The ticket is valid, so the unclosed document is the sole reason for refusal. The second
  // submission turns this round: a good document with a ticket that no session gave out.
  const Answer malformed = Submit(ticket, L"<ZVXML><ZVXMLMsgsRq>");
  EXPECT_EQ(malformed.result, kMalformedRequestError);
  // Taken before the next submission, which would set error information of its own.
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
  // The call has to return exactly this code, so a failure of the transport itself does not pass
  // for the injected one.
  HRESULT expected;
  const wchar_t* description;  // of the error information
};

HRESULT ReadSecondVersion(SdkRequestService* service, const std::wstring&) {
  short value = 77;
  const HRESULT result = service->GetVersionSecond(&value);
  // A failed read gives its own code. A successful one with a value other than 0 is turned into
  // E_UNEXPECTED.
  return SUCCEEDED(result) && value != 0 ? E_UNEXPECTED : result;
}
HRESULT ConnectNulls(SdkRequestService* service, const std::wstring&) {
  // Null texts are accepted by a product without the option, as the first case of
  // TextsArriveByteForByte shows, so a refusal here comes from the option.
  return service->Connect(nullptr, nullptr);
}
HRESULT SubmitQuery(SdkRequestService* service, const std::wstring& ticket) {
  const zb::OwnedBstr ticketText(zb::MakeBstrNothrow(ticket));
  // A single account query is a document the product would accept, which leaves the injected fault
  // as the reason for failure.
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

// Options come both as two arguments and joined by "=", so both forms are covered. The 2 of
// --fail-version-read names the second version number, not the second read: ReadSecondVersion
// makes one read and that one has to fail.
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
    // In the refused-session row this helper would itself fail the test, since it expects success;
    // that row's call asks for the session instead.
    if (row.call != StartAnotherSession) ticket = StartSession();
    const HRESULT result = row.call(service_.get(), ticket);
    EXPECT_EQ(result, row.expected);
    ExpectErrorDescription(row.description);
    // Each row needs a product with its own options, so this one has to be gone before the next
    // starts. An exit code of 0 shows that an injected fault does not count as a failure of the
    // program.
    service_.reset();
    EXPECT_EQ(product_->Close(), 0u);
    product_.reset();
  }
}

TEST_F(LocalServerTest, VersionTicketAndRefusedServiceAsTheOptionsSay) {
  // The version is split at its dots into 14, -2 and 300, one for each of the three reads. The
  // negative number and the one above 255 show that a signed 16-bit value crosses whole.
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
  // The first product has to end before the second starts, or the activation below could be
  // answered by the one that does not refuse.
  service_.reset();
  product_->Close();

  ASSERT_NO_FATAL_FAILURE(StartProduct({L"--refuse-service=0x80040112"}));
  zb::ComPtr<IUnknown> object;
  // The refusal comes from making the object, so it has to arrive as the result of the activation
  // itself, with no object handed out.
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
  // A refused document must leave the file as it was: still three records on the next load.
  EXPECT_EQ(Submit(ticket, L"<ZVXML>cut off").result, kMalformedRequestError);
  saved = Company::Load(company_.path());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->records().size(), 3u);
  ASSERT_EQ(Submit(ticket, MixedDocument(L"second")).result, S_OK);
  saved = Company::Load(company_.path());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->records().size(), 6u);
  // Each of the two documents adds one account to those that a new company has.
  EXPECT_EQ(saved->account_count(), Company::kDefaultAccountCount + 2);
}

TEST_F(LocalServerTest, TheWindowShowsTheCompanyItsCountsAndTheLastRequests) {
  ASSERT_NO_FATAL_FAILURE(StartProduct());
  // The title shows the file name without folder and extension. The 4 characters cut off below are
  // ".zvw", so "books.zvw" is shown as "books".
  const std::wstring name = company_.path().substr(company_.path().find_last_of(L"\\/") + 1);
  EXPECT_EQ(WindowText(product_->window()),
            name.substr(0, name.size() - 4) + L" - Zentavo (simulated)");
  ASSERT_NO_FATAL_FAILURE(CreateService());
  const zb::OwnedBstr text(zb::MakeBstrNothrow(L"Migration"));
  EXPECT_HRESULT_SUCCEEDED(service_->Connect(text.get(), nullptr));
  const std::wstring ticket = StartSession();
  const std::wstring request = MixedDocument(L"shown");
  ASSERT_EQ(Submit(ticket, request).result, S_OK);

  // The window belongs to another process and may be brought up to date after the call has
  // returned, so the text is awaited by a count that the submission changes.
  const std::wstring counts =
      AwaitText(GetDlgItem(product_->window(), kCountsControlId), L"Submissions: 1");
  // A new company's two accounts and the added one make 3. The refused invoice and the query add
  // no record and so do not raise the total.
  for (const wchar_t* expected :
       {L"Records: 3\r\n", L"  Customer: 1\r\n", L"  Vendor: 1\r\n", L"  Account: 1\r\n",
        L"Accounts: 3\r\n", L"Submissions: 1", L"Open sessions: 1", L"Connected: yes"}) {
    EXPECT_NE(counts.find(expected), std::wstring::npos)
        << ::testing::PrintToString(std::wstring(expected)) << " in "
        << ::testing::PrintToString(counts);
  }
  const std::wstring requests =
      AwaitText(GetDlgItem(product_->window(), kRequestsControlId), L"SubmitRequest");
  // The calls stand oldest first, each with its HRESULT. A submission is shown by its length and
  // the number of records it added, not by its text.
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
    // The block releases both proxies before the rest of the test, so what follows does not depend
    // on the application object being held.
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
  // Waits for the new title, then compares all of it; on a timeout the comparison reports the text
  // that was there.
  EXPECT_EQ(AwaitText(product_->window(), title), title);
  // The new company is the open one: what is imported now goes there.
  ASSERT_NO_FATAL_FAILURE(CreateService());
  ASSERT_EQ(Submit(StartSession(), MixedDocument(L"new")).result, S_OK);
  EXPECT_EQ(Company::Load(made.path())->records().size(), 3u);
  // The company opened at the start has to stay empty, which shows that the import went to one
  // file and not to both.
  EXPECT_TRUE(Company::Load(company_.path())->records().empty());
}

// ---------------------------------------------------------------------------
// Lifetime
// ---------------------------------------------------------------------------

TEST_F(LocalServerTest, StartedByComItEndsWithItsLastObject) {
  // A product already running would answer the activation, and COM would not have to start one.
  ASSERT_EQ(FindWindowA(kZentavoMainWindowClass, nullptr), nullptr);
  ASSERT_NO_FATAL_FAILURE(CreateService());
  const HWND window = FindWindowA(kZentavoMainWindowClass, nullptr);
  ASSERT_NE(window, nullptr);
  // Taken over so that the test can wait for its end, and so that TearDown closes it if an
  // assertion fails before then.
  product_ = ProductProcess::Adopt(window);
  ASSERT_TRUE(product_);
  // COM starts the registered command line, which names no company.
  EXPECT_EQ(WindowText(window), L"No company file - Zentavo (simulated)");
  short first = 0;
  EXPECT_HRESULT_SUCCEEDED(service_->GetVersionFirst(&first));
  EXPECT_EQ(first, 13);
  service_.reset();
  // Starts at 1 so that an exit code that was never filled in does not pass for success. Nothing
  // closes the window here: releasing the last object has to be enough.
  DWORD exitCode = 1;
  EXPECT_TRUE(product_->WaitForEnd(20000, &exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(LocalServerTest, ClosingTheWindowEndsTheProductWhileClientsHoldItsObjects) {
  ASSERT_NO_FATAL_FAILURE(StartProduct());
  ASSERT_NO_FATAL_FAILURE(CreateService());
  const std::wstring ticket = StartSession();
  // The service pointer is still held, and the product has to end regardless and with exit code 0.
  EXPECT_EQ(product_->Close(), 0u);
  // The proxy outlives its object: calls fail, and none hangs.
  EXPECT_TRUE(FAILED(Submit(ticket, MixedDocument(L"late")).result));
  short value = 0;
  // Any failure will do, since the code for a vanished server is the system's choice.
  EXPECT_TRUE(FAILED(service_->GetVersionFirst(&value)));
}

// ---------------------------------------------------------------------------
// The command line
// ---------------------------------------------------------------------------

using ProductCommandTest = LocalServerTest;

TEST_F(ProductCommandTest, CompanyThatDoesNotExistIsMadeNew) {
  ASSERT_NO_FATAL_FAILURE(StartProduct());
  // Nothing has been submitted, so the file must have been written as the product started.
  const std::optional<Company> company = Company::Load(company_.path());
  ASSERT_TRUE(company);
  EXPECT_EQ(company->account_count(), Company::kDefaultAccountCount);
  EXPECT_TRUE(company->records().empty());
}

TEST_F(ProductCommandTest, PrintListsAccountsAndRecordsPerKind) {
  Company company = Company::MakeNew();
  company.AddAccount(L"Checking \u2014 Sparkasse");
  company.AddRecord({L"Customer", L"<CustomerAdd/>"});
  company.AddRecord({L"Invoice", L"<InvoiceAdd/>"});
  company.AddRecord({L"Customer", L"<CustomerAdd/>"});
  // The test writes the file itself, so --print is tried without a running product.
  ASSERT_TRUE(company.Save(company_.path()));
  const ProgramRun run = RunProductProgram({L"--print", company_.path()});
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  // The output is UTF-8, in which the dash of the account name is the three bytes E2 80 94. The
  // line break in front of "Customer" and "Invoice" ties the count to the start of a line.
  for (const char* line : {"Accounts: 3\n", "  Checking \xE2\x80\x94 Sparkasse\n", "Records: 3\n",
                           "\nCustomer: 2\n", "\nInvoice: 1\n"}) {
    EXPECT_TRUE(run.has(line)) << line << " in " << run.output;
  }
}

TEST_F(ProductCommandTest, WhatIsNoCompanyFileIsRefused) {
  {
    // Opened without sharing, so the handle has to be closed, at the end of this block, before the
    // program can open the file.
    zb::ScopedFileHandle file(
        CreateFileW(company_.path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    WriteFile(file.get(), "hello\n", 6, &written, nullptr);
  }
  for (const std::vector<std::wstring>& arguments :
       {std::vector<std::wstring>{L"--print", company_.path()},
        std::vector<std::wstring>{L"--company", company_.path()}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments[0]));
    const ProgramRun run = RunProductProgram(arguments);
    EXPECT_EQ(run.exitCode, 2u) << run.output;
    EXPECT_TRUE(run.has("is not a company file")) << run.output;
  }
  // A bad option value has its own exit code, 1, apart from the 2 for a file that is no company,
  // and the message names both option and value.
  const ProgramRun bad = RunProductProgram({L"--fail-submission", L"none"});
  EXPECT_EQ(bad.exitCode, 1u);
  EXPECT_TRUE(bad.has("invalid value 'none' for --fail-submission")) << bad.output;
}

TEST_F(ProductCommandTest, WaitAndCloseFindTheRunningProduct) {
  // With no product running and no time to wait, the search fails at once with exit code 5.
  const ProgramRun none = RunProductProgram({L"--wait", L"0"});
  EXPECT_EQ(none.exitCode, 5u) << none.output;
  ASSERT_NO_FATAL_FAILURE(StartProduct());
  EXPECT_EQ(RunProductProgram({L"--wait", L"5"}).exitCode, 0u);
  EXPECT_EQ(RunProductProgram({L"--close"}).exitCode, 0u);
  // A wait of 0 passes only if the product has already ended, so --close must not return before
  // that.
  EXPECT_TRUE(product_->WaitForEnd(0));
  EXPECT_EQ(RunProductProgram({L"--close"}).exitCode, 0u);  // none runs: nothing to do
}

}  // namespace
}  // namespace zsim::testing
