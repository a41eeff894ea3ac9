#include "simulator.h"

#include <objbase.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "com_objects.h"
#include "platform/com_ptr.h"
#include "platform/scoped_resource.h"
#include "product/desktop_sdk.h"
#include "product_state.h"

namespace zsim {

namespace {

constexpr char kWindowTitle[] = "Zentavo (simulated)";

std::string ClassIdText(REFCLSID id) {
  wchar_t wide[40] = {};
  StringFromGUID2(id, wide, 40);
  std::string text;
  for (const wchar_t* c = wide; *c; ++c) text += static_cast<char>(*c);
  return text;
}

// Opens |keyPath| below HKEY_CLASSES_ROOT for writing if this run made it,
// making it when it is missing: volatile, so that even a killed run leaves
// nothing past a restart. A key that was there already belongs to an
// installation and is left alone: null then.
zb::ScopedRegistryKey OpenKeyOfThisRun(const std::string& keyPath,
                                       std::vector<std::string>& madeKeys) {
  const bool madeBefore = std::find(madeKeys.begin(), madeKeys.end(), keyPath) != madeKeys.end();
  HKEY raw = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                      KEY_WRITE, nullptr, &raw, &disposition) != ERROR_SUCCESS) {
    throw std::runtime_error("the key " + keyPath + " could not be opened");
  }
  zb::ScopedRegistryKey key(raw);
  if (disposition == REG_CREATED_NEW_KEY) {
    madeKeys.push_back(keyPath);
    return key;
  }
  return madeBefore ? std::move(key) : zb::ScopedRegistryKey();
}

// Gives |keyPath| the default |value| unless the key belongs to an
// installation (see OpenKeyOfThisRun).
void WriteDefaultValue(const std::string& keyPath, const std::string& value,
                       std::vector<std::string>& madeKeys) {
  const zb::ScopedRegistryKey key = OpenKeyOfThisRun(keyPath, madeKeys);
  if (!key) return;
  if (RegSetValueExA(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS) {
    throw std::runtime_error("the key " + keyPath + " could not be written");
  }
}

// Removes the keys this run made, the innermost first; a key that someone
// gave subkeys meanwhile stays.
void RemoveKeysOfThisRun(const std::vector<std::string>& madeKeys) {
  for (auto key = madeKeys.rbegin(); key != madeKeys.rend(); ++key) {
    RegDeleteKeyA(HKEY_CLASSES_ROOT, key->c_str());
  }
}

DWORD RegisterClassObject(REFCLSID id, ProductClass productClass,
                          const std::shared_ptr<ProductState>& state) {
  // In-process registration: CoGetClassObject hands a registered class
  // object to any request whose context includes the registration's, and an
  // in-process one needs no marshalling to this apartment.
  const zb::ComPtr<IClassFactory> factory =
      zb::ComPtr<IClassFactory>::Attach(NewClassFactory(productClass, state));
  DWORD cookie = 0;
  const HRESULT hr =
      CoRegisterClassObject(id, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  if (FAILED(hr)) throw std::runtime_error("CoRegisterClassObject failed");
  return cookie;
}

}  // namespace

Simulator::Simulator() : state_(std::make_shared<State>()) {}

Simulator::~Simulator() { Stop(); }

std::unique_ptr<Simulator> Simulator::Start(SimulatorOptions options) {
  std::unique_ptr<Simulator> simulator(new Simulator());
  State& state = *simulator->state_;
  state.company = std::move(options.company);
  state.faults = std::move(options.faults);

  if (options.openWindow) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kZentavoMainWindowClass;
    if (!RegisterClassExA(&windowClass)) {
      throw std::runtime_error("the KoruFrame window class could not be registered");
    }
    simulator->windowClassRegistered_ = true;
    simulator->window_ = CreateWindowExA(0, kZentavoMainWindowClass, kWindowTitle,
                                         WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640,
                                         480, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!simulator->window_) throw std::runtime_error("the KoruFrame window could not be opened");
  }

  if (options.registerClassObjects) {
    simulator->serviceCookie_ = RegisterClassObject(
        CLSID_SdkRequestService, ProductClass::RequestService, simulator->state_);
    simulator->applicationCookie_ = RegisterClassObject(
        CLSID_DesktopApplication, ProductClass::DesktopApplication, simulator->state_);
  }

  if (options.registerProgId) {
    // Where the product is installed (or registered by ZentavoSim), its keys
    // already lead to the class that this process now serves itself; they
    // are not ours to change or remove. Only what is missing is added, for
    // this run alone.
    const std::string progId = kZentavoAutomationProgId;
    const std::string classId = ClassIdText(CLSID_DesktopApplication);
    std::vector<std::string>& made = simulator->madeKeys_;
    OpenKeyOfThisRun(progId, made);
    WriteDefaultValue(progId + "\\CurVer", options.currentVersionProgId, made);
    WriteDefaultValue(progId + "\\CLSID", classId, made);
    OpenKeyOfThisRun(options.currentVersionProgId, made);
    WriteDefaultValue(options.currentVersionProgId + "\\CLSID", classId, made);
  }
  return simulator;
}

void Simulator::Stop() {
  RemoveKeysOfThisRun(madeKeys_);
  madeKeys_.clear();
  if (applicationCookie_) {
    CoRevokeClassObject(applicationCookie_);
    applicationCookie_ = 0;
  }
  if (serviceCookie_) {
    CoRevokeClassObject(serviceCookie_);
    serviceCookie_ = 0;
  }
  if (window_) {
    DestroyWindow(window_);
    window_ = nullptr;
  }
  if (windowClassRegistered_) {
    UnregisterClassA(kZentavoMainWindowClass, GetModuleHandleA(nullptr));
    windowClassRegistered_ = false;
  }
}

void Simulator::RemoveRegistration() const { RemoveKeysOfThisRun(madeKeys_); }

bool Simulator::running() const {
  return window_ || serviceCookie_ || applicationCookie_ || !madeKeys_.empty();
}

Company& Simulator::company() { return state_->company; }
Faults& Simulator::faults() { return state_->faults; }
const std::vector<JournalEntry>& Simulator::journal() const { return state_->journal; }

std::vector<JournalEntry> Simulator::JournalOf(std::wstring_view operation) const {
  std::vector<JournalEntry> entries;
  for (const JournalEntry& entry : state_->journal) {
    if (entry.operation == operation) entries.push_back(entry);
  }
  return entries;
}

void Simulator::ClearJournal() { state_->journal.clear(); }

long Simulator::live_objects() const { return state_->liveObjects; }
long Simulator::outstanding_references() const { return state_->references; }
long Simulator::objects_created() const { return state_->objectsCreated; }
unsigned Simulator::submissions() const { return state_->submissions; }
unsigned Simulator::calls_of(const std::wstring& operation) const {
  const auto found = state_->calls.find(operation);
  return found == state_->calls.end() ? 0 : found->second;
}
size_t Simulator::open_sessions() const { return state_->openTickets.size(); }
bool Simulator::connected() const { return state_->connected; }
HWND Simulator::window() const { return window_; }

}  // namespace zsim
