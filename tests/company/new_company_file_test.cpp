#include "company/new_company_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "company/save_dialog_driver.h"
#include "company/test_environment.h"
#include "platform/com_ptr.h"
#include "platform/file_dialog.h"
#include "platform/module_state.h"
#include "platform/scoped_resource.h"
#include "product/desktop_sdk.h"
#include "simulator.h"
#include "support/failing_malloc_spy.h"

namespace {

using zb_test::SaveDialogDriver;

class NewCompanyFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(apartment_.hr())); }
  // The product goes before the apartment does.
  void TearDown() override {
    if (product_) product_->Stop();
  }

  zsim::Simulator& StartProduct(zsim::SimulatorOptions options = {}) {
    product_ = zsim::Simulator::Start(std::move(options));
    return *product_;
  }

  // CreateNewCompanyFile with the user answering the dialog as |fileName|
  // says (nullopt cancels); |sawDialog| tells whether the dialog was shown.
  int CreateAnswering(std::optional<std::wstring> fileName, bool* sawDialog = nullptr) {
    SaveDialogDriver user(std::move(fileName));
    const int result = zb::CreateNewCompanyFile();
    user.Finish();
    EXPECT_FALSE(user.hitDeadline()) << "the dialog did not close on its own";
    EXPECT_FALSE(user.sawPrompt()) << "the dialog asked a question";
    if (sawDialog) *sawDialog = user.sawDialog();
    return result;
  }

  std::vector<std::optional<std::wstring>> PathsMade() const {
    std::vector<std::optional<std::wstring>> paths;
    for (const zsim::JournalEntry& entry : product_->JournalOf(L"MakeCompanyFile")) {
      paths.push_back(entry.arguments.empty() ? std::nullopt : entry.arguments[0]);
    }
    return paths;
  }

  zb::ComApartment apartment_;
  std::unique_ptr<zsim::Simulator> product_;
};

TEST_F(NewCompanyFileTest, NoProductWindowGivesNotRunningWithoutDialog) {
  bool sawDialog = true;
  EXPECT_EQ(CreateAnswering(std::nullopt, &sawDialog), zb::kResultNotRunning);
  EXPECT_FALSE(sawDialog);
}

TEST_F(NewCompanyFileTest, CancelGivesNoFileChosenBeforeTheRegistryIsRead) {
  // Without the registration, reading the registry first would give 1003.
  zsim::SimulatorOptions options;
  options.registerProgId = false;
  StartProduct(std::move(options));
  bool sawDialog = false;
  EXPECT_EQ(CreateAnswering(std::nullopt, &sawDialog), zb::kResultNoFileChosen);
  EXPECT_TRUE(sawDialog);
  EXPECT_TRUE(PathsMade().empty());
}

TEST_F(NewCompanyFileTest, CancelMakesNoAutomationObject) {
  zsim::Simulator& product = StartProduct();
  EXPECT_EQ(CreateAnswering(std::nullopt), zb::kResultNoFileChosen);
  EXPECT_EQ(product.objects_created(), 0);
}

struct ChosenName {
  const char* row;
  const wchar_t* typed;
  // What the product is asked to create, relative to the folder.
  const wchar_t* made;
};

// The dialog hands back the full path, and the system's save dialog appends
// the default extension itself when the typed name has none; so the library's
// own rule shows where a name has an extension of its own, or where it keeps
// one that is there already. A path is always longer than four characters,
// so the short-name rule is checked on bare names in company_file_name_test.
const ChosenName kChosenNames[] = {
    {"no extension", L"acme", L"acme.zvw"},
    {"the extension", L"acme.zvw", L"acme.zvw"},
    {"the extension in capitals", L"acme.ZVW", L"acme.ZVW"},
    {"another extension", L"acme.txt", L"acme.txt.zvw"},
    {"four characters", L"book", L"book.zvw"},
    {"the extension alone", L".zvw", L".zvw"},
};

TEST_F(NewCompanyFileTest, ProductCreatesTheChosenFile) {
  for (const ChosenName& name : kChosenNames) {
    SCOPED_TRACE(name.row);
    zb_test::ScratchFolder folder;
    zsim::Simulator& product = StartProduct();
    EXPECT_EQ(CreateAnswering(folder.path() + name.typed), zb::kResultSuccess);
    const std::wstring expected = folder.path() + name.made;
    EXPECT_EQ(PathsMade(), (std::vector<std::optional<std::wstring>>{expected}));
    EXPECT_TRUE(zb_test::FileExists(expected));
    // The created object and the automation object were both released.
    EXPECT_EQ(product.live_objects(), 0);
    EXPECT_EQ(product.outstanding_references(), 0);
    product_->Stop();
    product_.reset();
  }
}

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
      const zb::ScopedFileHandle created(
          CreateFileW(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    }
    ASSERT_TRUE(zb_test::FileExists(existing));
    StartProduct();

    SaveDialogDriver user(existing, row.answer);
    EXPECT_EQ(zb::CreateNewCompanyFile(), row.result);
    user.Finish();
    EXPECT_TRUE(user.sawPrompt());
    EXPECT_FALSE(user.hitDeadline());
    const std::vector<std::optional<std::wstring>> made =
        row.answer == IDYES ? std::vector<std::optional<std::wstring>>{existing}
                            : std::vector<std::optional<std::wstring>>{};
    EXPECT_EQ(PathsMade(), made);
    product_->Stop();
    product_.reset();
  }
}

// True when |text| cannot be written in the thread's ANSI code page.
bool OutsideAnsiCodePage(const std::wstring& text) {
  BOOL usedDefault = FALSE;
  char narrow[256];
  WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), -1, narrow, sizeof narrow, nullptr,
                      &usedDefault);
  return usedDefault != FALSE;
}

TEST_F(NewCompanyFileTest, PathOutsideTheAnsiCodePageReachesTheProductUnchanged) {
  const std::wstring folderName = L"-\u03a9\u03bc\u03ad\u03b3\u03b1-\u65e5\u672c";
  const std::wstring fileName = L"\u0444\u0430\u0439\u043b-\u6587\u4ef6.zvw";
  if (!OutsideAnsiCodePage(folderName + fileName)) {
    GTEST_SKIP() << "the ANSI code page holds every character";
  }
  zb_test::ScratchFolder folder(folderName);
  StartProduct();
  const std::wstring path = folder.path() + fileName;
  EXPECT_EQ(CreateAnswering(path), zb::kResultSuccess);
  EXPECT_EQ(PathsMade(), (std::vector<std::optional<std::wstring>>{path}));
  EXPECT_TRUE(zb_test::FileExists(path));
}

TEST_F(NewCompanyFileTest, DialogRunsWithTheLibraryResourcesAndRestoresTheCallers) {
  // Outside the DLL nothing gives the library's state a module; any
  // recognisable one does.
  const HMODULE libraryModule = GetModuleHandleW(nullptr);
  zb::LibraryModuleState().resourceModule = libraryModule;
  zb::ModuleState& callers = zb::CurrentModuleState();
  ASSERT_NE(callers.resourceModule, libraryModule);
  StartProduct();

  EXPECT_EQ(CreateAnswering(std::nullopt), zb::kResultNoFileChosen);
  EXPECT_EQ(zb::LastSaveDialogResourceModule(), libraryModule);
  EXPECT_EQ(&zb::CurrentModuleState(), &callers);

  zb_test::ScratchFolder folder;
  EXPECT_EQ(CreateAnswering(folder.path() + L"acme"), zb::kResultSuccess);
  EXPECT_EQ(&zb::CurrentModuleState(), &callers);
  zb::LibraryModuleState().resourceModule = nullptr;
}

TEST_F(NewCompanyFileTest, NoRegistrationGivesNotRegisteredAfterTheDialog) {
  zsim::SimulatorOptions options;
  options.registerProgId = false;
  zsim::Simulator& product = StartProduct(std::move(options));
  zb_test::ScratchFolder folder;
  bool sawDialog = false;
  EXPECT_EQ(CreateAnswering(folder.path() + L"acme", &sawDialog), zb::kResultNotRegistered);
  EXPECT_TRUE(sawDialog);
  EXPECT_EQ(product.objects_created(), 0);
}

TEST_F(NewCompanyFileTest, AutomationObjectNotMadeGivesNoConnection) {
  struct Row {
    const char* row;
    bool registerClassObjects;
    HRESULT createFailure;
  };
  const Row rows[] = {
      {"registered class that nobody serves", false, S_OK},
      {"class object refuses", true, E_OUTOFMEMORY},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.row);
    zsim::SimulatorOptions options;
    options.registerClassObjects = row.registerClassObjects;
    options.faults.createApplicationFailure = row.createFailure;
    StartProduct(std::move(options));
    zb_test::ScratchFolder folder;
    EXPECT_EQ(CreateAnswering(folder.path() + L"acme"), zb::kResultNoConnection);
    EXPECT_TRUE(PathsMade().empty());
    EXPECT_FALSE(zb_test::FileExists(folder.path() + L"acme.zvw"));
    product_->Stop();
    product_.reset();
  }
}

TEST_F(NewCompanyFileTest, ProductRefusalGivesFileNotCreated) {
  zsim::SimulatorOptions options;
  options.faults.makeCompanyFileFailure = E_ACCESSDENIED;
  zsim::Simulator& product = StartProduct(std::move(options));
  zb_test::ScratchFolder folder;
  EXPECT_EQ(CreateAnswering(folder.path() + L"acme"), zb::kResultFileNotCreated);
  EXPECT_EQ(PathsMade().size(), 1u);
  EXPECT_FALSE(zb_test::FileExists(folder.path() + L"acme.zvw"));
  EXPECT_EQ(product.live_objects(), 0);
  EXPECT_EQ(product.outstanding_references(), 0);
}

TEST_F(NewCompanyFileTest, OutOfMemoryForThePathGivesFileNotCreatedAndAsksNothing) {
  zsim::Simulator& product = StartProduct();
  zb::ComPtr<DesktopApplication> application;
  ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_DesktopApplication, nullptr, CLSCTX_ALL,
                                            IID_DesktopApplication, application.put_void()));
  zb_test::ScratchFolder folder;
  const std::wstring path = folder.path() + L"acme.zvw";
  zb::ResultCode result = 0;
  {
    zb_test::FailingMallocSpy spy;
    ASSERT_TRUE(spy.registered());
    spy.SetFailing(true);
    result = zb::AskProductToMakeCompanyFile(*application.get(), path.c_str());
    spy.SetFailing(false);
    EXPECT_GT(spy.failures(), 0) << "the path's string was never allocated";
  }
  EXPECT_EQ(result, zb::kResultFileNotCreated);
  EXPECT_TRUE(PathsMade().empty());
  EXPECT_FALSE(zb_test::FileExists(path));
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
  HRESULT STDMETHODCALLTYPE MakeCompanyFile(BSTR, IUnknown** created) override {
    *created = &leftOver_;
    return E_FAIL;
  }
  LONG references = 0;

 private:
  CountedObject& leftOver_;
};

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
    return application_.QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  FailingApplication& application_;
};

TEST_F(NewCompanyFileTest, FailedProductCallLeavesItsOutObjectAlone) {
  // The product's window and registration, with our own automation object.
  zsim::SimulatorOptions options;
  options.registerClassObjects = false;
  StartProduct(std::move(options));
  CountedObject leftOver;
  FailingApplication application(leftOver);
  FailingApplicationFactory factory(application);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_DesktopApplication, &factory, CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);

  zb_test::ScratchFolder folder;
  EXPECT_EQ(CreateAnswering(folder.path() + L"acme"), zb::kResultFileNotCreated);
  CoRevokeClassObject(cookie);
  EXPECT_EQ(leftOver.addRefs, 0u);
  EXPECT_EQ(leftOver.releases, 0u);
  EXPECT_EQ(application.references, 0);
}

}  // namespace
