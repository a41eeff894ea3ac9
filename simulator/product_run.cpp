#include "product_run.h"

#include <objbase.h>

#include <memory>
#include <stdexcept>

#include "com_objects.h"
#include "journal_file.h"
#include "platform/com_apartment.h"
#include "platform/com_ptr.h"
#include "platform/scoped_resource.h"
#include "product/desktop_sdk.h"
#include "product_state.h"
#include "product_window.h"

namespace zsim {

namespace {

struct ClassRegistrationTraits {
  using Handle = DWORD;
  static Handle Invalid() noexcept { return 0; }
  static void Close(Handle cookie) noexcept { CoRevokeClassObject(cookie); }
};
using ScopedClassRegistration = zb::ScopedResource<ClassRegistrationTraits>;

HRESULT RegisterClassObject(REFCLSID id, ProductClass productClass,
                            const std::shared_ptr<ProductState>& state,
                            ScopedClassRegistration& registration) {
  const zb::ComPtr<IClassFactory> factory =
      zb::ComPtr<IClassFactory>::Attach(NewClassFactory(productClass, state));
  DWORD cookie = 0;
  // Every client in every process gets its objects from this one program.
  const HRESULT result =
      CoRegisterClassObject(id, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  if (SUCCEEDED(result)) registration.reset(cookie);
  return result;
}

std::wstring Hex(HRESULT code) {
  wchar_t text[16] = {};
  wsprintfW(text, L"0x%08lX", static_cast<unsigned long>(code));
  return text;
}

// The company that |options| ask for, opened or made; |error| says why not.
bool OpenCompany(const ProductOptions& options, Company& company, std::wstring& error) {
  if (!options.company) {
    company = Company::MakeNew();
    return true;
  }
  const std::wstring& path = *options.company;
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
      GetLastError() == ERROR_FILE_NOT_FOUND) {
    company = Company::MakeNew();
    if (company.Save(path)) return true;
    error = L"cannot create the company file '" + path + L"' (error " +
            std::to_wstring(GetLastError()) + L")";
    return false;
  }
  std::optional<Company> loaded = Company::Load(path);
  if (!loaded) {
    error = L"'" + path + L"' is not a company file that the simulated product can read";
    return false;
  }
  company = std::move(*loaded);
  return true;
}

}  // namespace

int RunProduct(const ProductOptions& options, std::wstring& error) {
  const zb::ComApartment com;
  if (FAILED(com.hr())) {
    error = L"cannot initialise COM: " + Hex(com.hr());
    return kExitCannotStart;
  }

  const auto state = std::make_shared<ProductState>();
  if (!OpenCompany(options, state->company, error)) return kExitCompanyFile;
  state->faults = options.faults;
  state->keepJournal = false;
  state->persistCompany = true;

  std::unique_ptr<JournalFile> journal;
  if (options.journal) {
    journal = std::make_unique<JournalFile>(*options.journal);
    if (!journal->valid()) {
      error = L"cannot create the journal '" + *options.journal + L"' (error " +
              std::to_wstring(GetLastError()) + L")";
      return kExitCannotStart;
    }
  }
  // The class objects before the window: whoever sees the window may ask for
  // objects at once, and must not make COM start a second program.
  ScopedClassRegistration service;
  ScopedClassRegistration application;
  HRESULT registered =
      RegisterClassObject(CLSID_SdkRequestService, ProductClass::RequestService, state, service);
  if (SUCCEEDED(registered)) {
    registered = RegisterClassObject(CLSID_DesktopApplication, ProductClass::DesktopApplication,
                                     state, application);
  }
  if (FAILED(registered)) {
    error = L"cannot register the class objects: " + Hex(registered);
    return kExitCannotStart;
  }

  if (const unsigned dying = options.dieInSubmission) {
    state->beforeSubmission = [dying, &service, &application](unsigned number) {
      if (number != dying) return;
      // As a crash would: no reply, no clean-up, nothing more written; but
      // the class objects are withdrawn first, since Wine 8 keeps handing
      // out a dead server's registration and no later product of the prefix
      // could be reached.
      application.reset();
      service.reset();
      TerminateProcess(GetCurrentProcess(), kExitDiedOnPurpose);
    };
  }

  std::unique_ptr<ProductWindow> window;
  try {
    window = std::make_unique<ProductWindow>(*state);
  } catch (const std::runtime_error& failure) {
    const std::string what = failure.what();
    error = std::wstring(what.begin(), what.end());
    return kExitCannotStart;
  }

  const bool startedByCom = options.startedByCom;
  ProductWindow* shown = window.get();
  ProductState* observed = state.get();
  state->observer = [&journal, shown, observed, startedByCom](const JournalEntry& entry) {
    if (journal) journal->Append(entry);
    shown->Update(entry);
    if (startedByCom && observed->liveObjects == 0 && observed->serverLocks == 0 &&
        (entry.operation == L"DestroyObject" || entry.operation == L"LockServer") &&
        shown->handle()) {
      PostMessageW(shown->handle(), WM_CLOSE, 0, 0);
    }
  };

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  // Objects that clients still hold are disconnected when COM goes; what
  // they do then is nobody's to show.
  state->observer = nullptr;
  application.reset();
  service.reset();
  window.reset();
  return kExitDone;
}

}  // namespace zsim
