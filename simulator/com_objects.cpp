/*
 * Implements the simulated product's COM objects on top of one shared ProductState. A class
 * factory makes either the request service or the desktop application, and both read their faults
 * from that state, change it and journal their operations in it. A client gets a ticket from
 * StartSession, passes it to SubmitRequest as often as needed and ends it with StopSession;
 * requests act on the company held in the state, which MakeCompanyFile replaces. Operations look
 * at injected failures and configured faults before doing real work. Each object shares ownership
 * of the state, so the state lives at least as long as the last object.
 */
#include "com_objects.h"

#include <oleauto.h>

#include <new>
#include <string>

#include "bstr.h"
#include "platform/com_ptr.h"
#include "product/desktop_sdk.h"
#include "request_processor.h"

namespace zsim {

namespace {

using State = ProductState;

// Sets the thread's error information to |description| from the service;
// an empty description clears it.
void SetServiceErrorInfo(const std::wstring& description) {
  if (description.empty()) {
    SetErrorInfo(0, nullptr);
    return;
  }
  zb::ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.put()))) return;
  create->SetGUID(IID_SdkRequestService);
  create->SetSource(const_cast<LPOLESTR>(L"Zentavo.SdkRequestService"));
  create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
  zb::ComPtr<IErrorInfo> info;
  // SetErrorInfo takes its own reference, so both holders may release theirs at the end of the
  // scope.
  if (SUCCEEDED(create.QueryInto(IID_IErrorInfo, info))) SetErrorInfo(0, info.get());
}

// A depth rather than a flag, because calls nest: CreateInstance calls QueryInterface, which calls
// AddRef, giving 3. A flag would be cleared by the innermost return while the outer calls still
// run. Being per thread, it says nothing about calls on other threads.
thread_local int g_productCalls = 0;

// Marks a call into one of the product's objects for as long as it runs.
class ProductCall {
 public:
  ProductCall() { ++g_productCalls; }
  ~ProductCall() { --g_productCalls; }
  ProductCall(const ProductCall&) = delete;
  ProductCall& operator=(const ProductCall&) = delete;
};

// Fails a call as |failure| says, error information included.
HRESULT Inject(const CallFailure& failure) {
  switch (failure.errorInfo) {
    case ErrorInfoOnFailure::Set:
      SetServiceErrorInfo(InjectedFailureDescription(failure.operation));
      break;
    case ErrorInfoOnFailure::Clear:
      SetErrorInfo(0, nullptr);
      break;
    // Whatever error information the thread already had stays in place, so the caller may find a
    // stale description beside this result.
    case ErrorInfoOnFailure::Leave:
      break;
  }
  return failure.result;
}

// Reference counting and live-object accounting shared by the product's
// objects; |kind| names the object in the journal.
class CountedObject {
 protected:
  // The object starts with one reference, which belongs to its creator, so the total in the state
  // is raised here without a call to AddRef.
  CountedObject(std::shared_ptr<State> state, const wchar_t* kind)
      : state_(std::move(state)), kind_(kind) {
    ++state_->liveObjects;
    ++state_->objectsCreated;
    ++state_->references;
    state_->Log(L"CreateObject", {std::wstring(kind_)}, S_OK);
  }
  // Must stay virtual: ReleaseImpl deletes through a CountedObject pointer. The body can still use
  // state_, since members are destroyed after it.
  virtual ~CountedObject() {
    --state_->liveObjects;
    state_->Log(L"DestroyObject", {std::wstring(kind_)}, S_OK);
  }
  ULONG AddRefImpl() {
    ++state_->references;
    return ++count_;
  }
  ULONG ReleaseImpl() {
    --state_->references;
    // Kept in a local because count_ is gone once the object has deleted itself.
    const ULONG remaining = --count_;
    if (remaining == 0) delete this;
    return remaining;
  }

  std::shared_ptr<State> state_;

 private:
  // The pointer is kept, not the text, so it must outlive the object; the derived classes pass
  // string literals.
  const wchar_t* kind_;
  ULONG count_ = 1;
};

// What MakeCompanyFile hands out. It offers nothing beyond IUnknown, but a client that forgets to
// release it shows in the state's live-object count.
class CompanyFileObject final : public IUnknown, private CountedObject {
 public:
  explicit CompanyFileObject(std::shared_ptr<State> state)
      : CountedObject(std::move(state), L"CompanyFile") {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    const ProductCall call;
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    *out = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    const ProductCall call;
    return AddRefImpl();
  }
  ULONG STDMETHODCALLTYPE Release() override {
    // The marker may outlive the object that ReleaseImpl deletes: its destructor touches the
    // thread's counter and no member of the object.
    const ProductCall call;
    return ReleaseImpl();
  }
};

// The session and request side of the product. Its operations take the thread's error information
// with them on failure, which is why it also answers ISupportErrorInfo.
class RequestService final : public SdkRequestService,
                             public ISupportErrorInfo,
                             private CountedObject {
 public:
  explicit RequestService(std::shared_ptr<State> state)
      : CountedObject(std::move(state), L"SdkRequestService") {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    const ProductCall call;
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown is reachable through two bases, so the cast must name one. Using the same base each
    // time keeps the object's COM identity: two queries for IUnknown must give equal pointers.
    if (iid == IID_IUnknown || iid == IID_SdkRequestService) {
      *out = static_cast<SdkRequestService*>(this);
    } else if (iid == IID_ISupportErrorInfo) {
      *out = static_cast<ISupportErrorInfo*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    const ProductCall call;
    return AddRefImpl();
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const ProductCall call;
    return ReleaseImpl();
  }

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    const ProductCall call;
    return iid == IID_SdkRequestService ? S_OK : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE SubmitRequest(BSTR ticket, BSTR request, BSTR* response) override {
    const ProductCall call;
    State& state = *state_;
    // Counted before anything can fail, so a refused submission uses up its number too: if number
    // 2 fails, sending the same request again is number 3.
    const unsigned number = ++state.submissions;
    // Runs before the faults are consulted, so a change the hook makes to them already applies to
    // this submission.
    if (state.beforeSubmission) state.beforeSubmission(number);
    if (number == state.faults.stallSubmissionNumber)
      Sleep(state.faults.stallSubmissionMilliseconds);
    const Faults& faults = state.faults;
    // In fast mode the journal gets the length instead of a copy of the text: a request of 5000
    // characters is noted as "5000". A null request then appears as "0", while otherwise it stays
    // distinct from an empty one.
    std::optional<std::wstring> requestArgument =
        faults.fastMode ? std::optional<std::wstring>(std::to_wstring(SysStringLen(request)))
                        : BstrArgument(request);
    // Common exit that sets the error information and journals the call. It moves requestArgument
    // away, so it may run just once per submission. With an empty description a failure clears the
    // error information; a success leaves it alone.
    const auto finish = [&](HRESULT result, const std::wstring& description) {
      if (FAILED(result)) SetServiceErrorInfo(description);
      state.Log(L"SubmitRequest", {BstrArgument(ticket), std::move(requestArgument)}, result);
      return result;
    };
    if (!response) return finish(E_POINTER, L"No place for the response.");
    *response = nullptr;
    // Does not leave through finish, which would overwrite the error information that Inject has
    // just set, cleared or deliberately left.
    if (const auto failure = state.CountCall(L"SubmitRequest")) {
      const HRESULT result = Inject(*failure);
      state.Log(L"SubmitRequest", {BstrArgument(ticket), std::move(requestArgument)}, result);
      return result;
    }
    if (faults.failSubmissionNumber == number) {
      return finish(faults.submissionFailure,
                    faults.submissionErrorInfo ? faults.submissionDescription : std::wstring());
    }
    // Checked ahead of the fast path, so even in fast mode a submission needs a ticket from
    // StartSession that has not been stopped.
    if (!state.openTickets.count(zb::BstrText(ticket))) {
      return finish(kNoSessionError, kNoSessionDescription);
    }
    // Answers with a fixed response and never reaches the company, so nothing is added or saved.
    if (faults.fastMode) {
      *response = SysAllocString(kFastModeResponse);
      return finish(*response ? S_OK : E_OUTOFMEMORY, L"Out of memory.");
    }
    // These sizes mark where this request's additions begin, both for saving and for undoing. With
    // 2 accounts before and 5 after, SaveAdditions writes the accounts at indexes 2 to 4, and
    // TruncateTo(2, ...) drops them again.
    const size_t accountsBefore = state.company.account_count();
    const size_t recordsBefore = state.company.records().size();
    // The length is passed along so that a null character inside the BSTR does not cut the request
    // short.
    RequestOutcome outcome = ProcessRequest(
        std::wstring_view(request ? request : L"", SysStringLen(request)), state.company);
    if (FAILED(outcome.result)) return finish(outcome.result, outcome.description);
    const bool changed = state.company.account_count() != accountsBefore ||
                         state.company.records().size() != recordsBefore;
    // A company without a path lives in memory alone, so its additions are accepted without any
    // write.
    if (changed && state.persistCompany && !state.company.path().empty() &&
        !state.company.SaveAdditions(accountsBefore, recordsBefore)) {
      // What cannot be kept is not accepted: the caller may send it again.
      const DWORD error = GetLastError();
      state.company.TruncateTo(accountsBefore, recordsBefore);
      return finish(error ? HRESULT_FROM_WIN32(error) : E_FAIL,
                    L"The company file could not be saved.");
    }
    *response = zb::MakeBstrNothrow(outcome.response).release();
    return finish(*response ? S_OK : E_OUTOFMEMORY, L"Out of memory.");
  }

  HRESULT STDMETHODCALLTYPE Connect(BSTR text1, BSTR text2) override {
    const ProductCall call;
    State& state = *state_;
    Sleep(state.faults.stallConnectMilliseconds);
    if (const auto failure = state.CountCall(L"Connect")) {
      const HRESULT result = Inject(*failure);
      state.Log(L"Connect", {BstrArgument(text1), BstrArgument(text2)}, result);
      return result;
    }
    // Serves as the result either way: a success code set here lets the connection through and is
    // returned as it stands.
    const HRESULT result = state.faults.connectFailure;
    if (FAILED(result)) {
      SetServiceErrorInfo(L"Could not connect to the product.");
    } else {
      state.connected = true;
    }
    state.Log(L"Connect", {BstrArgument(text1), BstrArgument(text2)}, result);
    return result;
  }

  HRESULT STDMETHODCALLTYPE Disconnect() override {
    const ProductCall call;
    // An injected failure returns before the flag changes, so the state still counts as connected.
    // Open tickets are not touched in either case.
    if (const auto failure = state_->CountCall(L"Disconnect")) {
      const HRESULT result = Inject(*failure);
      state_->Log(L"Disconnect", {}, result);
      return result;
    }
    state_->connected = false;
    state_->Log(L"Disconnect", {}, S_OK);
    return S_OK;
  }

  // The first matching case decides: null ticket pointer, injected failure, configured failure,
  // empty ticket, then a real one. CountCall comes before the pointer check, so a call with a null
  // pointer is counted too. The company file and mode are journaled but do not affect the outcome.
  HRESULT STDMETHODCALLTYPE StartSession(BSTR companyFile, int mode, BSTR* ticket) override {
    const ProductCall call;
    State& state = *state_;
    HRESULT result = S_OK;
    Sleep(state.faults.stallStartSessionMilliseconds);
    const auto failure = state.CountCall(L"StartSession");
    if (!ticket) {
      result = E_POINTER;
    } else if (failure) {
      result = Inject(*failure);
    } else if (FAILED(state.faults.startSessionFailure)) {
      result = state.faults.startSessionFailure;
      SetServiceErrorInfo(L"Could not begin a session.");
    } else if (state.faults.emptyTicket) {
      *ticket = SysAllocString(L"");
      if (!*ticket) result = E_OUTOFMEMORY;
    } else {
      // The number is raised before use: with 3 tickets issued so far, the next is
      // {SIM-SESSION-4}.
      const std::wstring text = L"{SIM-SESSION-" + std::to_wstring(++state.ticketsIssued) + L"}";
      *ticket = zb::MakeBstrNothrow(text).release();
      // Recorded once the caller can really receive it; otherwise a session would stay open that
      // nobody holds a ticket for.
      if (*ticket) {
        state.openTickets.insert(text);
      } else {
        result = E_OUTOFMEMORY;
      }
    }
    state.Log(L"StartSession", {BstrArgument(companyFile), std::to_wstring(mode)}, result);
    return result;
  }

  HRESULT STDMETHODCALLTYPE StopSession(BSTR ticket) override {
    const ProductCall call;
    State& state = *state_;
    HRESULT result = S_OK;
    if (const auto failure = state.CountCall(L"StopSession")) {
      result = Inject(*failure);
    } else if (!state.openTickets.erase(zb::BstrText(ticket))) {
      result = kNoSessionError;
      SetServiceErrorInfo(kNoSessionDescription);
    }
    state.Log(L"StopSession", {BstrArgument(ticket)}, result);
    return result;
  }

  HRESULT STDMETHODCALLTYPE Reserved8() override {
    const ProductCall call;
    // Journaled although it does nothing, so that a client calling it by mistake can be noticed.
    state_->Log(L"Reserved8", {}, E_NOTIMPL);
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetVersionFirst(short* value) override {
    const ProductCall call;
    return ReadVersion(1, L"GetVersionFirst", value);
  }
  HRESULT STDMETHODCALLTYPE GetVersionSecond(short* value) override {
    const ProductCall call;
    return ReadVersion(2, L"GetVersionSecond", value);
  }
  HRESULT STDMETHODCALLTYPE Reserved11(short*) override {
    const ProductCall call;
    state_->Log(L"Reserved11", {}, E_NOTIMPL);
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetVersionThird(short* value) override {
    const ProductCall call;
    return ReadVersion(3, L"GetVersionThird", value);
  }

 private:
  // Shared by the three version getters. The component runs from 1 to 3 and is one above its
  // index, so GetVersionThird reads version[2]. On failure the caller's value is not written.
  HRESULT ReadVersion(int component, const wchar_t* operation, short* value) {
    State& state = *state_;
    HRESULT result = S_OK;
    const auto failure = state.CountCall(operation);
    if (!value) {
      result = E_POINTER;
    } else if (failure) {
      result = Inject(*failure);
    } else if (state.faults.failVersionComponent == component) {
      result = state.faults.versionFailure;
      SetServiceErrorInfo(L"The version is not available.");
    } else {
      *value = state.faults.version[component - 1];
    }
    state.Log(operation, {}, result);
    return result;
  }
};

// The side of the product that makes company files. Unlike the request service it sets no error
// information; its callers get the result code alone.
class Application final : public DesktopApplication, private CountedObject {
 public:
  explicit Application(std::shared_ptr<State> state)
      : CountedObject(std::move(state), L"DesktopApplication") {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    const ProductCall call;
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_DesktopApplication) return E_NOINTERFACE;
    *out = static_cast<DesktopApplication*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    const ProductCall call;
    return AddRefImpl();
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const ProductCall call;
    return ReleaseImpl();
  }

  HRESULT STDMETHODCALLTYPE Reserved3() override {
    const ProductCall call;
    return NotImplemented(L"Reserved3");
  }
  HRESULT STDMETHODCALLTYPE Reserved4() override {
    const ProductCall call;
    return NotImplemented(L"Reserved4");
  }
  HRESULT STDMETHODCALLTYPE Reserved5() override {
    const ProductCall call;
    return NotImplemented(L"Reserved5");
  }
  HRESULT STDMETHODCALLTYPE Reserved6() override {
    const ProductCall call;
    return NotImplemented(L"Reserved6");
  }
  HRESULT STDMETHODCALLTYPE Reserved7() override {
    const ProductCall call;
    return NotImplemented(L"Reserved7");
  }
  HRESULT STDMETHODCALLTYPE Reserved8() override {
    const ProductCall call;
    return NotImplemented(L"Reserved8");
  }
  HRESULT STDMETHODCALLTYPE Reserved9() override {
    const ProductCall call;
    return NotImplemented(L"Reserved9");
  }
  HRESULT STDMETHODCALLTYPE Reserved10() override {
    const ProductCall call;
    return NotImplemented(L"Reserved10");
  }
  HRESULT STDMETHODCALLTYPE Reserved11() override {
    const ProductCall call;
    return NotImplemented(L"Reserved11");
  }

  HRESULT STDMETHODCALLTYPE MakeCompanyFile(BSTR path, IUnknown** created) override {
    const ProductCall call;
    State& state = *state_;
    // Split from MakeFile so that each of its returns is journaled here in one place. The
    // CreateObject entry of a new company file therefore comes before the MakeCompanyFile entry.
    const HRESULT result = MakeFile(path, created);
    state.Log(L"MakeCompanyFile", {BstrArgument(path)}, result);
    return result;
  }

 private:
  HRESULT NotImplemented(const wchar_t* operation) {
    state_->Log(operation, {}, E_NOTIMPL);
    return E_NOTIMPL;
  }

  HRESULT MakeFile(BSTR path, IUnknown** created) {
    State& state = *state_;
    if (!created) return E_POINTER;
    if (FAILED(state.faults.makeCompanyFileFailure)) return state.faults.makeCompanyFileFailure;
    if (SysStringLen(path) == 0) return E_INVALIDARG;
    // Built and saved apart from the state, so a failure up to the assignment below leaves the
    // current company as it was. Save also records the path, which lets later submissions append
    // to this file.
    Company company = Company::MakeNew();
    if (!company.Save(zb::BstrText(path))) {
      const DWORD error = GetLastError();
      return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    // By now the file is on disk, so running out of memory here fails the call but leaves the new
    // file behind.
    IUnknown* object = new (std::nothrow) CompanyFileObject(state_);
    if (!object) return E_OUTOFMEMORY;
    state.company = std::move(company);
    *created = object;
    return S_OK;
  }
};

// Keeps its own reference count instead of using CountedObject, so class objects appear neither in
// the live-object count nor in the journal.
class ClassFactory final : public IClassFactory {
 public:
  ClassFactory(ProductClass productClass, std::shared_ptr<State> state)
      : productClass_(productClass), state_(std::move(state)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    const ProductCall call;
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    const ProductCall call;
    return ++count_;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const ProductCall call;
    const ULONG remaining = --count_;
    if (remaining == 0) delete this;
    return remaining;
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    const ProductCall call;
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    const Faults& faults = state_->faults;
    IUnknown* object = nullptr;
    if (productClass_ == ProductClass::RequestService) {
      if (FAILED(faults.createServiceFailure)) return faults.createServiceFailure;
      // The cast picks one of the service's two IUnknown bases. A null pointer stays null through
      // it, so the check below covers both classes.
      object = static_cast<SdkRequestService*>(new (std::nothrow) RequestService(state_));
    } else {
      if (FAILED(faults.createApplicationFailure)) return faults.createApplicationFailure;
      object = static_cast<DesktopApplication*>(new (std::nothrow) Application(state_));
    }
    if (!object) return E_OUTOFMEMORY;
    // Takes over the creator's reference. If QueryInterface succeeds, the count goes from 1 to 2
    // and back to 1, the caller's; if it refuses the interface, the release here takes it to 0 and
    // destroys the object.
    const zb::ComPtr<IUnknown> holder = zb::ComPtr<IUnknown>::Attach(object);
    return object->QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    const ProductCall call;
    if (lock) {
      ++state_->serverLocks;
    } else if (state_->serverLocks > 0) {
      --state_->serverLocks;
    }
    state_->Log(L"LockServer", {std::wstring(lock ? L"1" : L"0")}, S_OK);
    return S_OK;
  }

 private:
  ProductClass productClass_;
  std::shared_ptr<State> state_;
  ULONG count_ = 1;
};

}  // namespace

// Counts for the calling thread alone; zero means that it is not inside any of these objects.
int ProductCallsUnderWay() { return g_productCalls; }

// For "Connect" this gives "The product failed Connect on purpose."
std::wstring InjectedFailureDescription(const std::wstring& operation) {
  return L"The product failed " + operation + L" on purpose.";
}

IClassFactory* NewClassFactory(ProductClass productClass, std::shared_ptr<State> state) {
  // Uses the throwing form of new, unlike the objects above, so a shortage of memory surfaces as
  // std::bad_alloc and not as a null pointer.
  return new ClassFactory(productClass, std::move(state));
}

}  // namespace zsim
