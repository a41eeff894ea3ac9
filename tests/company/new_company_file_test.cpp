/*
 * Runs the creation of a new company file from end to end, with a simulated product behind COM and
 * a second thread answering the save dialog. A table covers the ways it can end, from no product
 * window to a refusal by the product, and compares result code, journal and disk. The other tests
 * need an arrangement of their own: the overwrite prompt, the module state, failing memory, an out
 * object left behind by a failed call. The simulator has to be in place before the call, and the
 * driver joined before its observations are read.
 */
#include "company/new_company_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/com_apartment.h"
#include "platform/com_ptr.h"
#include "platform/framework/file_dialog.h"
#include "platform/framework/module_state.h"
#include "platform/scoped_resource.h"
#include "product/desktop_sdk.h"
#include "simulator.h"
#include "support/allocation_faults.h"
#include "support/product_test.h"
#include "support/row_names.h"
#include "support/save_dialog_driver.h"
#include "support/scratch_folder.h"

namespace {

using zb_test::SaveDialogDriver;

// CreateNewCompanyFile with the user answering the dialog as |fileName|
// says (nullopt cancels); |sawDialog| tells whether the dialog was shown.
int CreateAnswering(std::optional<std::wstring> fileName, bool* sawDialog = nullptr) {
  // Its thread has to be looking already, since the next call blocks this one for as long as the
  // dialog is open.
  SaveDialogDriver user(std::move(fileName));
  const int result = zb::CreateNewCompanyFile();
  // Joins the driver's thread, so its observations are final. Where no dialog came, it also ends
  // the wait without running to the deadline.
  user.Finish();
  EXPECT_FALSE(user.hitDeadline()) << "the dialog did not close on its own";
  EXPECT_FALSE(user.sawPrompt()) << "the dialog asked a question";
  if (sawDialog) *sawDialog = user.sawDialog();
  return result;
}

// Reads from the journal which paths the product was asked to create, in call order. A call
// without arguments stays in the list as nullopt, so it cannot pass for no call at all.
std::vector<std::optional<std::wstring>> PathsMade(const zsim::Simulator& product) {
  std::vector<std::optional<std::wstring>> paths;
  for (const zsim::JournalEntry& entry : product.JournalOf(L"MakeCompanyFile")) {
    paths.push_back(entry.arguments.empty() ? std::nullopt : entry.arguments[0]);
  }
  return paths;
}

class NewCompanyFileTest : public zb_test::ProductTest {};

// One way CreateNewCompanyFile ends.
struct CreationCase {
  const char* name;
  // Changes default options before the product is set up, so a row states only how it differs from
  // an ordinary one.
  std::function<void(zsim::SimulatorOptions&)> arrange;
  // What the user types into the dialog, in a new folder; nullopt cancels.
  std::optional<std::wstring> typed;
  int result;
  bool sawDialog;
  // What the product is asked to create, in that folder, and whether the
  // file is there afterwards.
  std::vector<std::wstring> made;
  bool fileExists;
  // The objects the product made, each as its kind, in order.
  std::vector<std::wstring> objects;
};

void PrintTo(const CreationCase& row, std::ostream* out) { *out << row.name; }

const auto kUntouched = [](zsim::SimulatorOptions&) {};

// The dialog hands back the full path, and the system's save dialog appends
// the default extension itself when the typed name has none; so the library's
// own rule shows where a name has an extension of its own, or where it keeps
// one that is there already. A path is always longer than four characters,
// so the short-name rule is checked on bare names in company_file_name_test.
const std::vector<std::wstring> kCreated = {L"DesktopApplication", L"CompanyFile"};
// The failing rows follow the order of the steps: window, dialog, registration, connection,
// creation. Only the last of them reaches the product's MakeCompanyFile, so it alone has a path in
// its made list and a DesktopApplication among its objects, but no CompanyFile.
const CreationCase kCreationCases[] = {
    {"no extension", kUntouched, L"acme", zb::kResultSuccess, true, {L"acme.zvw"}, true, kCreated},
    {"the extension",
     kUntouched,
     L"acme.zvw",
     zb::kResultSuccess,
     true,
     {L"acme.zvw"},
     true,
     kCreated},
    {"the extension in capitals",
     kUntouched,
     L"acme.ZVW",
     zb::kResultSuccess,
     true,
     {L"acme.ZVW"},
     true,
     kCreated},
    {"another extension",
     kUntouched,
     L"acme.txt",
     zb::kResultSuccess,
     true,
     {L"acme.txt.zvw"},
     true,
     kCreated},
    {"four characters",
     kUntouched,
     L"book",
     zb::kResultSuccess,
     true,
     {L"book.zvw"},
     true,
     kCreated},
    {"the extension alone",
     kUntouched,
     L".zvw",
     zb::kResultSuccess,
     true,
     {L".zvw"},
     true,
     kCreated},

    {"no product window, no dialog",
     [](auto& o) { o.openWindow = false; },
     std::nullopt,
     zb::kResultNotRunning,
     false,
     {},
     false,
     {}},
    {"cancelled", kUntouched, std::nullopt, zb::kResultNoFileChosen, true, {}, false, {}},
    // Without the registration, reading the registry first would give 1003.
    {"cancelled before the registry is read",
     [](auto& o) { o.registerProgId = false; },
     std::nullopt,
     zb::kResultNoFileChosen,
     true,
     {},
     false,
     {}},
    {"not registered, after the dialog",
     [](auto& o) { o.registerProgId = false; },
     L"acme",
     zb::kResultNotRegistered,
     true,
     {},
     false,
     {}},
    {"registered class that nobody serves",
     [](auto& o) { o.registerClassObjects = false; },
     L"acme",
     zb::kResultNoConnection,
     true,
     {},
     false,
     {}},
    {"class object refuses",
     [](auto& o) { o.faults.createApplicationFailure = E_OUTOFMEMORY; },
     L"acme",
     zb::kResultNoConnection,
     true,
     {},
     false,
     {}},
    {"product refuses",
     [](auto& o) { o.faults.makeCompanyFileFailure = E_ACCESSDENIED; },
     L"acme",
     zb::kResultFileNotCreated,
     true,
     {L"acme.zvw"},
     false,
     {L"DesktopApplication"}},
};

class CreationEndingTest : public ::testing::TestWithParam<CreationCase> {
 protected:
  void SetUp() override { ASSERT_HRESULT_SUCCEEDED(apartment_.hr()); }
  // A member of the fixture, so it outlives the product scope and everything else that a test body
  // holds as a local.
  zb::ComApartment apartment_;
};

TEST_P(CreationEndingTest, EndsAsTheRowSays) {
  const CreationCase& row = GetParam();
  zb_test::ScratchFolder folder;
  zsim::SimulatorOptions options;
  row.arrange(options);
  const zb_test::ProductScope product(options);

  // Starts as the opposite of the expected value, so the comparison fails if the flag is never
  // written.
  bool sawDialog = !row.sawDialog;
  // A full path into this row's own folder keeps the rows from meeting each other's files, which
  // would bring up the overwrite prompt.
  const std::optional<std::wstring> answer =
      row.typed ? std::optional<std::wstring>(folder.path() + *row.typed) : std::nullopt;
  EXPECT_EQ(CreateAnswering(answer, &sawDialog), row.result);
  EXPECT_EQ(sawDialog, row.sawDialog);
  std::vector<std::optional<std::wstring>> made;
  for (const std::wstring& name : row.made) made.push_back(folder.path() + name);
  EXPECT_EQ(PathsMade(product.sim()), made);
  // Rows that create nothing still need a name to look for: acme.zvw is what typing acme would
  // have given.
  const std::wstring expectedFile = folder.path() + (row.made.empty() ? L"acme.zvw" : row.made[0]);
  EXPECT_EQ(zb_test::FileExists(expectedFile), row.fileExists);
  std::vector<std::wstring> objects;
  for (const zsim::JournalEntry& entry : product.sim().JournalOf(L"CreateObject")) {
    objects.push_back(entry.arguments.at(0).value_or(L"<null>"));
  }
  EXPECT_EQ(objects, row.objects);
}

INSTANTIATE_TEST_SUITE_P(Table, CreationEndingTest, ::testing::ValuesIn(kCreationCases),
                         zb_test::RowName());

TEST_F(NewCompanyFileTest, ExistingFileIsLeftToTheDialogsOverwritePrompt) {
  struct Row {
    const char* row;
    int answer;
    int result;
  };
  const Row rows[] = {
      {"declined, then cancelled", IDNO, zb::kResultNoFileChosen},
      {"accepted", IDYES, zb::kResultSuccess},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.row);
    zb_test::ScratchFolder folder;
    const std::wstring existing = folder.path() + L"books.zvw";
    {
      // The handle must be closed before the dialog runs: with a share mode of 0 it would keep
      // others from opening the file.
      const zb::ScopedFileHandle created(
          CreateFileW(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    }
    ASSERT_TRUE(zb_test::FileExists(existing));
    const zb_test::ProductScope product;

    // CreateAnswering counts any prompt as a failure, so the driver is used directly here, where
    // the prompt has to appear.
    SaveDialogDriver user(existing, row.answer);
    EXPECT_EQ(zb::CreateNewCompanyFile(), row.result);
    user.Finish();
    EXPECT_TRUE(user.sawPrompt());
    EXPECT_FALSE(user.hitDeadline());
    // Accepting passes the existing path on to the product. Declining leads back to the dialog,
    // which the driver then cancels, so the product is asked for nothing.
    const std::vector<std::optional<std::wstring>> made =
        row.answer == IDYES ? std::vector<std::optional<std::wstring>>{existing}
                            : std::vector<std::optional<std::wstring>>{};
    EXPECT_EQ(PathsMade(product.sim()), made);
  }
}

// A save dialog being torn down keeps its class and title for a moment after
// its controls have gone. Under load the user's stand-in met such a window
// and took it for a question; a window of the dialog's class and title with
// nothing in it, beside the real dialog, stands for that moment here.
TEST_F(NewCompanyFileTest, AWindowWithoutAYesButtonIsNoQuestion) {
  // Lets ScopedResource destroy the window on every way out of the test, a failed assertion
  // included.
  struct WindowTraits {
    using Handle = HWND;
    static Handle Invalid() noexcept { return nullptr; }
    static void Close(Handle window) noexcept { DestroyWindow(window); }
  };
  const zb::ScopedResource<WindowTraits> emptied(
      CreateWindowExW(0, WC_DIALOG, zb_test::kSaveDialogTitle, WS_POPUP | WS_VISIBLE, 0, 0, 100,
                      100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
  ASSERT_TRUE(emptied.valid());
  Start();
  zb_test::ScratchFolder folder;
  SaveDialogDriver user(folder.path() + L"acme", 0, 5000);
  EXPECT_EQ(zb::CreateNewCompanyFile(), zb::kResultSuccess);
  user.Finish();
  EXPECT_FALSE(user.sawPrompt());
  EXPECT_FALSE(user.hitDeadline());
  EXPECT_EQ(PathsMade(sim()),
            (std::vector<std::optional<std::wstring>>{folder.path() + L"acme.zvw"}));
}

// True when |text| cannot be written in the thread's ANSI code page.
bool OutsideAnsiCodePage(const std::wstring& text) {
  BOOL usedDefault = FALSE;
  char narrow[256];
  // Only the flag matters, not the converted text: it is set once a character has no equivalent
  // and the default one takes its place.
  WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), -1, narrow, sizeof narrow, nullptr,
                      &usedDefault);
  return usedDefault != FALSE;
}

TEST_F(NewCompanyFileTest, PathOutsideTheAnsiCodePageReachesTheProductUnchanged) {
  // Greek and Japanese in the folder, Cyrillic and Chinese in the file: a code page made for one
  // of these scripts is unlikely to hold them all.
  const std::wstring folderName = L"-\u03a9\u03bc\u03ad\u03b3\u03b1-\u65e5\u672c";
  const std::wstring fileName = L"\u0444\u0430\u0439\u043b-\u6587\u4ef6.zvw";
  // If the code page held every character, a detour through narrow text would lose nothing and the
  // test could not notice it.
  if (!OutsideAnsiCodePage(folderName + fileName)) {
    GTEST_SKIP() << "the ANSI code page holds every character";
  }
  zb_test::ScratchFolder folder(folderName);
  Start();
  const std::wstring path = folder.path() + fileName;
  EXPECT_EQ(CreateAnswering(path), zb::kResultSuccess);
  EXPECT_EQ(PathsMade(sim()), (std::vector<std::optional<std::wstring>>{path}));
  EXPECT_TRUE(zb_test::FileExists(path));
}

TEST_F(NewCompanyFileTest, DialogRunsWithTheLibraryResourcesAndRestoresTheCallers) {
  // Outside the DLL nothing gives the library's state a module; any
  // recognisable one does.
  const HMODULE libraryModule = GetModuleHandleW(nullptr);
  zb::LibraryModuleState().resourceModule = libraryModule;
  // Kept as a reference because the later checks compare addresses: the call has to bring back
  // this very state, not one with equal contents.
  zb::ModuleState& callers = zb::CurrentModuleState();
  // With equal modules, the check after the dialog would pass even if the state had never been
  // switched.
  ASSERT_NE(callers.resourceModule, libraryModule);
  Start();

  // Cancelling and confirming are two different ways out of the call, and the caller's state must
  // be back after both.
  EXPECT_EQ(CreateAnswering(std::nullopt), zb::kResultNoFileChosen);
  EXPECT_EQ(zb::LastSaveDialogResourceModule(), libraryModule);
  EXPECT_EQ(&zb::CurrentModuleState(), &callers);

  zb_test::ScratchFolder folder;
  EXPECT_EQ(CreateAnswering(folder.path() + L"acme"), zb::kResultSuccess);
  EXPECT_EQ(&zb::CurrentModuleState(), &callers);
  // The library's state outlives this test, so the module is taken out again for those that
  // follow.
  zb::LibraryModuleState().resourceModule = nullptr;
}

TEST_F(NewCompanyFileTest, OutOfMemoryForThePathGivesFileNotCreatedAndAsksNothing) {
  zsim::Simulator& product = Start();
  zb::ComPtr<DesktopApplication> application;
  // Made before the fault is armed, so that the allocations of connecting neither fail nor use up
  // the count.
  ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_DesktopApplication, nullptr, CLSCTX_ALL,
                                            IID_DesktopApplication, application.put_void()));
  zb_test::ScratchFolder folder;
  const std::wstring path = folder.path() + L"acme.zvw";
  zb::ResultCode result = 0;
  {
    zb_test::AllocationFaults& faults = zb_test::AllocationFaults::Instance();
    ASSERT_TRUE(faults.registered());
    faults.Arm(1, true, nullptr, zb_test::AllocationFaults::Counting::TaskAllocatorOnly);
    // Calls the last step directly: going through the dialog would let the dialog's own
    // allocations meet the failure first.
    result = zb::AskProductToMakeCompanyFile(*application.get(), path.c_str());
    faults.Disarm();
    // Zero failures would mean that the result came from something other than the missing memory.
    EXPECT_GT(faults.failures(), 0u) << "the path's string was never allocated";
  }
  EXPECT_EQ(result, zb::kResultFileNotCreated);
  EXPECT_TRUE(PathsMade(sim()).empty());
  EXPECT_FALSE(zb_test::FileExists(path));
  // This pointer itself keeps a product object alive, so it has to go before the count is compared
  // with zero.
  application.reset();
  EXPECT_EQ(product.live_objects(), 0);
}

// Counts the references taken and dropped on it; never frees itself.
class CountedObject final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  // Both counters only go up and are kept apart, so a reference taken and then dropped still shows
  // as one of each instead of cancelling out.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++addRefs; }
  ULONG STDMETHODCALLTYPE Release() override { return ++releases; }
  ULONG addRefs = 0;
  ULONG releases = 0;
};

// An automation object whose MakeCompanyFile fails yet leaves an object in
// its out slot, as a careless product might.
class FailingApplication final : public DesktopApplication {
 public:
  explicit FailingApplication(CountedObject& leftOver) : leftOver_(leftOver) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_DesktopApplication) return E_NOINTERFACE;
    *out = static_cast<DesktopApplication*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  // Reaching zero deletes nothing, as the object is a local of the test, which reads the count
  // afterwards.
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
  // The pointer goes out without an AddRef, so a caller that released it despite the failure would
  // drop a reference nobody had taken, and leftOver_ would count it.
  HRESULT STDMETHODCALLTYPE MakeCompanyFile(BSTR, IUnknown** created) override {
    *created = &leftOver_;
    return E_FAIL;
  }
  LONG references = 0;

 private:
  CountedObject& leftOver_;
};

// Hands out the one application it was given instead of making new ones. Its own reference counts
// are constants: it is a local of the test, so no count decides its lifetime.
class FailingApplicationFactory final : public IClassFactory {
 public:
  explicit FailingApplicationFactory(FailingApplication& application) : application_(application) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // QueryInterface takes the reference the caller receives, so the application's count is back
    // at zero once the caller lets go.
    return application_.QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  FailingApplication& application_;
};

TEST_F(NewCompanyFileTest, FailedProductCallLeavesItsOutObjectAlone) {
  // The product's window and registration, with our own automation object.
  zsim::SimulatorOptions options;
  // Leaves the class ID to the factory registered below, while the window and the registration
  // still let the call get as far as connecting.
  options.registerClassObjects = false;
  Start(std::move(options));
  // Each of the three refers to the one declared before it, and locals are destroyed in reverse,
  // so no reference dangles.
  CountedObject leftOver;
  FailingApplication application(leftOver);
  FailingApplicationFactory factory(application);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_DesktopApplication, &factory, CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);

  zb_test::ScratchFolder folder;
  EXPECT_EQ(CreateAnswering(folder.path() + L"acme"), zb::kResultFileNotCreated);
  // COM holds a pointer to the factory until this call, so it has to come before the factory goes
  // out of scope, and before the application's references are counted.
  CoRevokeClassObject(cookie);
  EXPECT_EQ(leftOver.addRefs, 0u);
  EXPECT_EQ(leftOver.releases, 0u);
  EXPECT_EQ(application.references, 0);
}

}  // namespace
