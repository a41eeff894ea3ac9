#pragma once

// An in-process stand-in for the running Zentavo desktop product, for tests,
// benchmarks and the demo. While a Simulator lives, the calling thread's
// process looks like one in which the product runs:
//   - a hidden top-level window of class "KoruFrame" exists;
//   - class objects for CLSID_SdkRequestService and CLSID_DesktopApplication
//     are registered with COM, so CoCreateInstance(..., CLSCTX_ALL, ...) in
//     this process finds them;
//   - HKEY_CLASSES_ROOT holds "Zentavo.Application" with its "CurVer" and
//     "CLSID" keys and the current version's identifier with its "CLSID" key.
//     Keys that exist already (an installed or registered product) are left
//     exactly as they are; the missing ones are made volatile, for the run.
// Stopping (or destroying) it removes all of that again, and nothing else.
//
// Everything runs on the thread that started it, which must have initialised
// COM apartment-threaded and must stop (or destroy) the simulator before it
// uninitialises COM; the Simulator is not thread-safe.
//
// The objects that COM hands out keep the simulator's state alive, so a test
// may read the journal and the counters after Stop() even if the code under
// test leaked a reference.

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zsim {

struct ProductState;

// CLSID_DesktopApplication as the registry spells it, for checks of what the
// simulator registers.
inline constexpr char kDesktopApplicationClassIdText[] = "{17D62A0C-C64F-486C-A1BB-24A6E4230765}";

// Failure codes that the simulated request service reports itself (besides
// E_POINTER and E_INVALIDARG for bad arguments, and whatever Faults inject).
inline constexpr HRESULT kNoSessionError = static_cast<HRESULT>(0x80040201L);
inline constexpr HRESULT kMalformedRequestError = static_cast<HRESULT>(0x80040202L);
// The error information descriptions that go with them.
inline constexpr wchar_t kNoSessionDescription[] = L"There is no open session for this ticket.";
inline constexpr wchar_t kMalformedRequestDescription[] =
    L"The request is not a well-formed ZVXML request document.";
// The longest request, in UTF-16 code units, that the simulated service
// parses. Its parser builds the whole document in memory: under Wine a
// request of 16 Mi characters is already refused as if it were malformed,
// and one of 100 Mi crashes the 32-bit process. A longer request is refused
// with E_OUTOFMEMORY and this description, before the parser sees it.
inline constexpr size_t kLargestRequestLength = size_t{8} << 20;
inline constexpr wchar_t kRequestTooLargeDescription[] =
    L"The request is too large for the simulated product: it parses requests of at most "
    L"8388608 characters.";

// Status codes inside a response element.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusUnknownRequest = 3120;  // not a query or add request
inline constexpr int kStatusBadAddRequest = 3130;   // <Kind>AddRq without a <Kind>Add element

// One record added by a <Kind>AddRq request.
struct Record {
  std::wstring kind;  // "Customer" for a CustomerAddRq holding a CustomerAdd
  std::wstring xml;   // the <Kind>Add element exactly as it stood in the request text
  bool operator==(const Record& other) const { return kind == other.kind && xml == other.xml; }
};

// The company file open in the simulated product.
class Company {
 public:
  // How many accounts a new company starts with (a new company has at most 3).
  static constexpr size_t kDefaultAccountCount = 2;

  // A company without any account or record.
  Company() = default;
  // A new company as the product makes it: kDefaultAccountCount accounts, no records.
  static Company MakeNew();

  const std::vector<std::wstring>& accounts() const { return accounts_; }
  size_t account_count() const { return accounts_.size(); }
  void AddAccount(std::wstring name) { accounts_.push_back(std::move(name)); }

  // Every record added, in the order of the requests. An AccountAddRq both
  // adds an account (named by the text of its <Name> child) and a record.
  const std::vector<Record>& records() const { return records_; }
  void AddRecord(Record record) { records_.push_back(std::move(record)); }

  // Drops the accounts and records added after the company held |accounts|
  // and |records| of them (an undo of the latest additions).
  void TruncateTo(size_t accounts, size_t records);

  // The file this company was loaded from or last saved to; empty if none.
  const std::wstring& path() const { return path_; }

  // Writes accounts and records to |path| as UTF-8 text (the simulator's own
  // company file format) and remembers the path. The file is replaced as a
  // whole: the text goes to a temporary file beside it, is flushed, and then
  // takes the file's name, so that a reader or a crash meets either the old
  // company or the new one, never a part. False, with the system's last
  // error set and any old file unchanged, if it cannot be written.
  bool Save(const std::wstring& path);
  // Adds the accounts and records after the first |accountsBefore| and
  // |recordsBefore| to the end of the file this company was loaded from or
  // saved to, which must hold the company as it was with that many, as one
  // batch: a reader meets either all of them or none, even after a crash
  // in the middle of the process. Costs what the additions cost, not what
  // the company holds. False, with the system's last error set, if they cannot be
  // written; the file then still holds the company as it was.
  bool SaveAdditions(size_t accountsBefore, size_t recordsBefore);
  // Reads a file written by Save (and SaveAdditions); nullopt if it cannot
  // be read or is not one.
  static std::optional<Company> Load(const std::wstring& path);

 private:
  std::vector<std::wstring> accounts_;
  std::vector<Record> records_;
  std::wstring path_;
};

// One call the simulated product received.
struct JournalEntry {
  // "SubmitRequest" (ticket, request), "Connect" (text1, text2),
  // "Disconnect" (), "StartSession" (companyFile, mode), "StopSession"
  // (ticket), "GetVersionFirst"/"GetVersionSecond"/"GetVersionThird" (),
  // "Reserved<N>" (), "MakeCompanyFile" (path), "LockServer" ("1" to lock,
  // "0" to unlock),
  // "CreateObject"/"DestroyObject" (kind: "SdkRequestService",
  // "DesktopApplication" or "CompanyFile").
  std::wstring operation;
  // Text arguments exactly as received; nullopt for a null BSTR. Numbers as
  // decimal text.
  std::vector<std::optional<std::wstring>> arguments;
  // What the call returned.
  HRESULT result = S_OK;
};

// What an injected failure does to the thread's error information: the
// service sets its own, clears what was there, or leaves it as it was (a
// product that sets none and clears none).
enum class ErrorInfoOnFailure { Set, Clear, Leave };

// One call that fails on purpose: the |number|th call (from 1) of
// |operation|, one of "Connect", "Disconnect", "StartSession", "StopSession",
// "SubmitRequest", "GetVersionFirst", "GetVersionSecond", "GetVersionThird".
// The call does nothing but fail: Connect connects nothing, Disconnect leaves
// the connection open, StartSession opens no session and writes no ticket,
// StopSession leaves the session open, SubmitRequest processes nothing and
// writes no response, a version read leaves its out value alone.
struct CallFailure {
  std::wstring operation;
  unsigned number = 1;
  HRESULT result = E_FAIL;
  ErrorInfoOnFailure errorInfo = ErrorInfoOnFailure::Set;
};

// The description of the error information that an injected CallFailure
// sets for |operation|.
std::wstring InjectedFailureDescription(const std::wstring& operation);

// Behaviour that a test injects. Every field may be changed at any time
// through Simulator::faults(); a change applies from the next call on.
struct Faults {
  // What GetVersionFirst/Second/Third report.
  std::array<short, 3> version{13, 0, 0};
  // The read of this component (1, 2 or 3; 0 = none) fails with
  // |versionFailure| and error information, and leaves its out value alone.
  int failVersionComponent = 0;
  HRESULT versionFailure = E_FAIL;

  // A failure code (below zero) makes the class object's CreateInstance fail.
  HRESULT createServiceFailure = S_OK;
  HRESULT createApplicationFailure = S_OK;

  // A failure code makes Connect fail (nothing becomes connected).
  HRESULT connectFailure = S_OK;
  // A failure code makes StartSession fail: no ticket is written.
  HRESULT startSessionFailure = S_OK;
  // StartSession succeeds but gives an empty (zero-length, non-null) ticket
  // that opens no session.
  bool emptyTicket = false;

  // The Nth SubmitRequest call (1-based, counting every call) fails with
  // |submissionFailure| and no response; 0 = never.
  unsigned failSubmissionNumber = 0;
  HRESULT submissionFailure = E_FAIL;
  // Whether that failure sets error information with |submissionDescription|;
  // without it, the thread's error information is cleared.
  bool submissionErrorInfo = true;
  std::wstring submissionDescription = L"The request service failed to process the request.";

  // A failure code makes MakeCompanyFile fail without creating a file or
  // touching its out object.
  HRESULT makeCompanyFileFailure = S_OK;

  // Calls that fail, each as its CallFailure says; they count as calls for
  // failSubmissionNumber too.
  std::vector<CallFailure> failCalls;

  // Called with each entry as it is added to the journal, inside the call
  // that it records (see ProductCallsUnderWay): a test's way to act at an
  // exact point of the caller's conversation with the product.
  std::function<void(const JournalEntry&)> observeCall;

  // For benchmarks of the caller's own overhead: SubmitRequest still checks
  // the ticket but accepts every request without parsing it, answers with a
  // fixed empty response, and journals the request's length in characters
  // (as decimal text) in place of its text.
  bool fastMode = false;
  // Stalls, as a product does that shows a modal dialog or whose process is
  // stopped: the call waits this long before it does anything, its window
  // and every other call waiting with it. The Nth SubmitRequest (counting
  // every call; 0 = none) stalls for |stallSubmissionMilliseconds|, every
  // Connect and every StartSession for theirs (0 = none).
  unsigned stallSubmissionNumber = 0;
  DWORD stallSubmissionMilliseconds = 0;
  DWORD stallConnectMilliseconds = 0;
  DWORD stallStartSessionMilliseconds = 0;
};

// How many calls into the simulated product's objects (class objects
// included) are under way on the calling thread. The real product runs in a
// process of its own, so a test that makes the caller's allocations fail
// spares those made while this is above 0.
int ProductCallsUnderWay();

struct SimulatorOptions {
  Company company = Company::MakeNew();
  Faults faults;
  bool openWindow = true;
  bool registerClassObjects = true;
  bool registerProgId = true;
  // Default value of "Zentavo.Application\CurVer".
  std::string currentVersionProgId = "Zentavo.Application.1";
};

class Simulator {
 public:
  // Opens the window, registers the class objects and the registry keys, as
  // the options ask. Throws std::runtime_error naming what could not be made
  // (for example a second simulator in the same process); whatever was made
  // by then is removed again.
  static std::unique_ptr<Simulator> Start(SimulatorOptions options = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Removes window, class objects and registry keys; idempotent. Journal,
  // counters and company stay readable.
  void Stop();
  // Removes the registry keys that it made, which would outlive the
  // process, and nothing else; for a process about to end without Stop.
  // Unlike Stop, safe on any thread.
  void RemoveRegistration() const;
  bool running() const;

  Company& company();
  Faults& faults();

  const std::vector<JournalEntry>& journal() const;
  // The entries of one operation, in order.
  std::vector<JournalEntry> JournalOf(std::wstring_view operation) const;
  void ClearJournal();

  // SdkRequestService, DesktopApplication and company-file objects that are
  // alive now, and the references held on them in total. Both are 0 once the
  // caller has released everything it was given.
  long live_objects() const;
  long outstanding_references() const;
  // Objects made so far.
  long objects_created() const;
  // SubmitRequest calls so far (the count that failSubmissionNumber refers to).
  unsigned submissions() const;
  // Calls of |operation| so far, the count that CallFailure::number refers
  // to.
  unsigned calls_of(const std::wstring& operation) const;
  // Sessions opened by StartSession and not yet stopped.
  size_t open_sessions() const;
  // Whether a Connect succeeded without a Disconnect since.
  bool connected() const;

  // The KoruFrame window; null when none is open.
  HWND window() const;

  using State = ProductState;

 private:
  Simulator();
  std::shared_ptr<State> state_;
  HWND window_ = nullptr;
  bool windowClassRegistered_ = false;
  DWORD serviceCookie_ = 0;
  DWORD applicationCookie_ = 0;
  // Below HKEY_CLASSES_ROOT, in the order made.
  std::vector<std::string> madeKeys_;
};

}  // namespace zsim
