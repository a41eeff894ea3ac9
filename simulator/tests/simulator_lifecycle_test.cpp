/*
 * Starts and stops the simulated product and checks what a client can see of it: its main window,
 * its registry names, the objects COM makes from its classes and the versions and sessions of its
 * service. The shared fixture starts one simulator per test and stops it in TearDown; most tests
 * make their service themselves, so that the counts of objects and references begin at zero.
 * Faults are set on the running simulator and take effect on later calls. The journal and the
 * counters are then read to confirm what the calls did, including after the product has stopped.
 */
#include <gtest/gtest.h>

#include <string>

#include "sim_test_support.h"

namespace zsim::testing {
namespace {

// Separate markers for a key that does not open and a value that cannot be read as REG_SZ text
// make a failed comparison tell which it was.
std::string ReadClassesRootDefault(const std::string& keyPath) {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) {
    return "<missing>";
  }
  zb::ScopedRegistryKey key(raw);
  char value[256] = {};
  // Keeps the last of the 256 bytes as zero, since a registry string may be stored without its own
  // terminator.
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return "<unreadable>";
  }
  return value;
}

// Only an attempt to open the key; the owner closes it again at once.
bool ClassesRootKeyExists(const std::string& keyPath) {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) {
    return false;
  }
  zb::ScopedRegistryKey key(raw);
  return true;
}

using SimulatorLifecycleTest = SimulatorTest;

TEST_F(SimulatorLifecycleTest, RunningProductIsVisibleToAClient) {
  ASSERT_TRUE(simulator_);
  EXPECT_TRUE(simulator_->running());
  const HWND window = FindWindowA(kZentavoMainWindowClass, nullptr);
  EXPECT_NE(window, nullptr);
  // The same handle, so what a client finds by class name is this simulator's window and not that
  // of another program.
  EXPECT_EQ(window, simulator_->window());

  EXPECT_EQ(ReadClassesRootDefault("Zentavo.Application\\CurVer"), "Zentavo.Application.1");
  // The versioned name and the plain one lead to the same class.
  EXPECT_EQ(ReadClassesRootDefault("Zentavo.Application.1\\CLSID"), kDesktopApplicationClassIdText);
  EXPECT_EQ(ReadClassesRootDefault("Zentavo.Application\\CLSID"), kDesktopApplicationClassIdText);

  zb::ComPtr<DesktopApplication> application;
  EXPECT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_DesktopApplication, nullptr, CLSCTX_ALL,
                                            IID_DesktopApplication, application.put_void()));
  EXPECT_TRUE(application);
}

TEST_F(SimulatorLifecycleTest, ServiceIsMadeTheWayTheLibraryMakesIt) {
  zb::ComPtr<IUnknown> object;
  // Asks for IUnknown first and for the service's interface only after OleRun, so each step of the
  // longer way is exercised; CreateService asks for the interface at once.
  ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_SdkRequestService, nullptr, CLSCTX_ALL,
                                            IID_IUnknown, object.put_void()));
  ASSERT_TRUE(object);
  EXPECT_HRESULT_SUCCEEDED(OleRun(object.get()));
  zb::ComPtr<SdkRequestService> service;
  ASSERT_HRESULT_SUCCEEDED(object.QueryInto(IID_SdkRequestService, service));
  // Drops the first reference so that service holds the only one. The counts below would otherwise
  // include both.
  object.reset();
  EXPECT_EQ(simulator_->live_objects(), 1);
  EXPECT_EQ(simulator_->outstanding_references(), 1);

  short first = 0, second = 0, third = 0;
  EXPECT_HRESULT_SUCCEEDED(service->GetVersionFirst(&first));
  EXPECT_HRESULT_SUCCEEDED(service->GetVersionSecond(&second));
  EXPECT_HRESULT_SUCCEEDED(service->GetVersionThird(&third));
  EXPECT_EQ(first, 13);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(third, 0);
  service.reset();
  EXPECT_EQ(simulator_->live_objects(), 0);
  EXPECT_EQ(simulator_->outstanding_references(), 0);
  // This counter only grows: it still shows the one object after the live count is back at zero.
  EXPECT_EQ(simulator_->objects_created(), 1);
}

TEST_F(SimulatorLifecycleTest, ReportsTheInjectedVersion) {
  // Takes in both ends of short and a negative number, which must arrive unchanged and not be
  // clipped.
  simulator_->faults().version = {-1, 32767, -32768};
  zb::ComPtr<SdkRequestService> service = CreateService();
  short values[3] = {0, 0, 0};
  service->GetVersionFirst(&values[0]);
  service->GetVersionSecond(&values[1]);
  service->GetVersionThird(&values[2]);
  EXPECT_EQ(values[0], -1);
  EXPECT_EQ(values[1], 32767);
  EXPECT_EQ(values[2], -32768);
}

TEST_F(SimulatorLifecycleTest, VersionReadsFailAsInjected) {
  const HRESULT injected = static_cast<HRESULT>(0x80045555L);
  zb::ComPtr<SdkRequestService> service = CreateService();
  for (int component = 1; component <= 3; ++component) {
    SCOPED_TRACE(component);
    // Components are numbered from 1 and the arrays from 0, hence i + 1 == component below.
    simulator_->faults().failVersionComponent = component;
    simulator_->faults().versionFailure = injected;
    // A mark that is not one of the expected versions: the failed read must leave its 77, while
    // the other two are overwritten.
    short values[3] = {77, 77, 77};
    const HRESULT results[3] = {service->GetVersionFirst(&values[0]),
                                service->GetVersionSecond(&values[1]),
                                service->GetVersionThird(&values[2])};
    for (int i = 0; i < 3; ++i) {
      const bool failed = i + 1 == component;
      EXPECT_EQ(results[i], failed ? injected : S_OK) << "component " << i + 1;
      EXPECT_EQ(values[i], failed ? 77 : simulator_->faults().version[i]) << "component " << i + 1;
    }
    // For the first two components successful reads follow the failed one, and its error
    // information must outlast them. Reading it here also clears it for the next round.
    EXPECT_FALSE(TakeErrorDescription().empty());
  }
}

TEST_F(SimulatorLifecycleTest, SessionCallsAreJournalledWithTheirArguments) {
  zb::ComPtr<SdkRequestService> service = CreateService();
  zb::OwnedBstr text1 = zb::MakeBstrNothrow(L"Migration \u00e9");
  ASSERT_HRESULT_SUCCEEDED(service->Connect(text1.get(), nullptr));
  EXPECT_TRUE(simulator_->connected());
  const std::wstring ticket = StartSession(service.get());
  zb::OwnedBstr ticketText = zb::MakeBstrNothrow(ticket);
  EXPECT_HRESULT_SUCCEEDED(service->StopSession(ticketText.get()));
  EXPECT_HRESULT_SUCCEEDED(service->Disconnect());
  EXPECT_FALSE(simulator_->connected());
  // The release is the sixth event, so it has to come before the journal is counted.
  service.reset();

  using Args = std::vector<std::optional<std::wstring>>;
  const std::vector<JournalEntry>& journal = simulator_->journal();
  ASSERT_EQ(journal.size(), 6u);
  EXPECT_EQ(journal[0].operation, L"CreateObject");
  EXPECT_EQ(journal[0].arguments, Args{std::wstring(L"SdkRequestService")});
  EXPECT_EQ(journal[1].operation, L"Connect");
  // A null argument is recorded as nullopt, so it can be told from an empty string.
  EXPECT_EQ(journal[1].arguments, (Args{std::wstring(L"Migration \u00e9"), std::nullopt}));
  EXPECT_EQ(journal[2].operation, L"StartSession");
  // Numbers are journalled as text: the 0 passed to StartSession becomes "0".
  EXPECT_EQ(journal[2].arguments, (Args{std::nullopt, std::wstring(L"0")}));
  EXPECT_EQ(journal[3].operation, L"StopSession");
  EXPECT_EQ(journal[3].arguments, Args{ticket});
  EXPECT_EQ(journal[4].operation, L"Disconnect");
  EXPECT_EQ(journal[5].operation, L"DestroyObject");
}

TEST_F(SimulatorLifecycleTest, ConnectAndSessionFailAsInjected) {
  const HRESULT injected = static_cast<HRESULT>(0x80046666L);
  zb::ComPtr<SdkRequestService> service = CreateService();

  simulator_->faults().connectFailure = injected;
  zb::OwnedBstr text = zb::MakeBstrNothrow(L"x");
  EXPECT_EQ(service->Connect(text.get(), text.get()), injected);
  EXPECT_FALSE(simulator_->connected());

  simulator_->faults().startSessionFailure = injected;
  BSTR ticket = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(service->StartSession(nullptr, 0, &ticket), injected);
  // A failed start does not touch the caller's variable, not even to set it to null.
  EXPECT_EQ(ticket, reinterpret_cast<BSTR>(1));
  EXPECT_EQ(simulator_->open_sessions(), 0u);

  // The failure stays in force until it is reset, and would otherwise hide the empty ticket set
  // next.
  simulator_->faults().startSessionFailure = S_OK;
  simulator_->faults().emptyTicket = true;
  ticket = nullptr;
  EXPECT_EQ(service->StartSession(nullptr, 0, &ticket), S_OK);
  zb::OwnedBstr empty(ticket);
  // The call succeeds and returns a real string of length 0 rather than null. No session is opened
  // for it, so submitting with an empty ticket is refused.
  ASSERT_NE(empty.get(), nullptr);
  EXPECT_EQ(SysStringLen(empty.get()), 0u);
  EXPECT_EQ(simulator_->open_sessions(), 0u);
  EXPECT_EQ(Submit(service.get(), L"", Widen(kAccountQuery)).result, kNoSessionError);
}

TEST_F(SimulatorLifecycleTest, ServiceCreationFailsAsInjected) {
  simulator_->faults().createServiceFailure = E_ACCESSDENIED;
  zb::ComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(CLSID_SdkRequestService, nullptr, CLSCTX_ALL, IID_IUnknown,
                             object.put_void()),
            E_ACCESSDENIED);
  // The failure comes before an object exists, so nothing is counted as created.
  EXPECT_EQ(simulator_->objects_created(), 0);
}

TEST_F(SimulatorLifecycleTest, StoppingLeavesNothingBehind) {
  {
    // The block releases the service before the product stops. The session is deliberately not
    // ended: its ticket is dropped, so Stop has to cope with one still open.
    zb::ComPtr<SdkRequestService> service = CreateService();
    StartSession(service.get());
  }
  simulator_->Stop();
  EXPECT_FALSE(simulator_->running());
  EXPECT_EQ(FindWindowA(kZentavoMainWindowClass, nullptr), nullptr);
  EXPECT_EQ(simulator_->window(), nullptr);
  EXPECT_FALSE(ClassesRootKeyExists("Zentavo.Application"));
  EXPECT_FALSE(ClassesRootKeyExists("Zentavo.Application.1"));
  // Both classes must be out of reach; the names checked above lead to just one of them.
  for (const CLSID* id : {&CLSID_SdkRequestService, &CLSID_DesktopApplication}) {
    zb::ComPtr<IUnknown> object;
    EXPECT_TRUE(
        FAILED(CoCreateInstance(*id, nullptr, CLSCTX_ALL, IID_IUnknown, object.put_void())));
  }
  EXPECT_EQ(simulator_->live_objects(), 0);
  EXPECT_EQ(simulator_->outstanding_references(), 0);
  // What happened stays readable.
  EXPECT_EQ(simulator_->JournalOf(L"StartSession").size(), 1u);
  // The fixture destroys this already stopped simulator later, so stopping has to bear repetition
  // there too.
  simulator_->Stop();  // again: no harm
}

TEST_F(SimulatorLifecycleTest, ASecondProductCannotStartBesideTheFirst) {
  // One product at a time: the second start reports the conflict by throwing, and the checks below
  // show the first one's window, names and classes still in place.
  EXPECT_THROW(Simulator::Start(), std::runtime_error);
  // The failed start took nothing of the first one's.
  EXPECT_EQ(FindWindowA(kZentavoMainWindowClass, nullptr), simulator_->window());
  EXPECT_TRUE(ClassesRootKeyExists("Zentavo.Application"));
  EXPECT_TRUE(CreateService());
  // Needed as a step of its own. An assignment alone would start the new simulator while the old
  // one still ran, and that start would throw as above.
  simulator_.reset();
  simulator_ = Simulator::Start();
  EXPECT_NE(FindWindowA(kZentavoMainWindowClass, nullptr), nullptr);
}

TEST_F(SimulatorLifecycleTest, AReferenceLeakedPastTheSimulatorStaysSafe) {
  zb::ComPtr<SdkRequestService> leaked = CreateService();
  // The service is still held when the simulator goes. Its object must stay alive and answer a
  // version read until the last reference is released below.
  simulator_.reset();
  short value = 0;
  EXPECT_HRESULT_SUCCEEDED(leaked->GetVersionFirst(&value));
  leaked.reset();
}

// Starts the product without a window, without its names and with an empty company. SetUp calls
// the virtual Options, so overriding it is all that is needed.
class PartialSimulatorTest : public SimulatorTest {
 protected:
  SimulatorOptions Options() override {
    SimulatorOptions options;
    options.openWindow = false;
    options.registerProgId = false;
    options.company = Company();
    return options;
  }
};

TEST_F(PartialSimulatorTest, OpensOnlyWhatItIsAskedTo) {
  EXPECT_EQ(FindWindowA(kZentavoMainWindowClass, nullptr), nullptr);
  EXPECT_FALSE(ClassesRootKeyExists("Zentavo.Application"));
  // Making the service depends on neither of the two parts left out.
  EXPECT_TRUE(CreateService());
  EXPECT_EQ(simulator_->company().account_count(), 0u);
}

}  // namespace
}  // namespace zsim::testing
