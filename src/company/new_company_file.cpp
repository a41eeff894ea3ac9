#include "company/new_company_file.h"

#include <commdlg.h>

#include <cwchar>

#include "company/company_file_name.h"
#include "company/replace_question.h"
#include "platform/com_ptr.h"
#include "platform/current_folder_keeper.h"
#include "platform/failures.h"
#include "platform/framework/file_dialog.h"
#include "platform/framework/module_state.h"
#include "product/automation_class.h"
#include "product/desktop_sdk.h"
#include "product/presence_probe.h"
#include "text/owned_bstr.h"

namespace zb {
namespace {

constexpr wchar_t kDialogTitle[] = L"Create New Zentavo File";
constexpr wchar_t kDialogFilter[] = L"Zentavo files (*.zvw)|*.zvw|";
// The dialog asks about an existing file of the name it returns; the
// library asks about the one that the extension makes of that name.
constexpr DWORD kDialogFlags = OFN_OVERWRITEPROMPT | OFN_CREATEPROMPT;
// The dialog has no owner window, and the library's own question has the
// same one.
const HWND kDialogOwner = nullptr;

bool PathExists(const wchar_t* path) noexcept {
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

ResultCode AskProductToMakeCompanyFile(DesktopApplication& application,
                                       const wchar_t* path) noexcept {
  OwnedBstr pathText;
  try {
    pathText = MakeBstr(path);
  } catch (const MemoryException&) {
    return kResultFileNotCreated;
  }
  ComPtr<IUnknown> created;
  if (FAILED(application.MakeCompanyFile(pathText.get(), created.put()))) {
    // A failed call owes us nothing: whatever it left in the slot is not
    // ours to release, so it is dropped unreleased on purpose.
    static_cast<void>(created.release());
    return kResultFileNotCreated;
  }
  return kResultSuccess;
}

ResultCode CreateNewCompanyFile() noexcept {
  if (!IsZentavoWindowPresent()) return kResultNotRunning;

  wchar_t path[kCompanyFilePathCapacity] = {};
  {
    // The dialog leaves the process in the folder the user chose.
    const CurrentFolderKeeper hostsFolder;
    if (!ChooseNewCompanyFile(path)) return kResultNoFileChosen;
  }

  CLSID classId{};
  if (FAILED(ResolveAutomationClassId(&classId))) return kResultNotRegistered;

  ComPtr<DesktopApplication> application;
  if (FAILED(CoCreateInstance(classId, nullptr, CLSCTX_ALL, IID_DesktopApplication,
                              application.put_void())) ||
      !application) {
    return kResultNoConnection;
  }
  return AskProductToMakeCompanyFile(*application.get(), path);
}

bool ChooseNewCompanyFile(wchar_t (&path)[kCompanyFilePathCapacity]) noexcept {
  path[0] = L'\0';
  for (;;) {
    if (!ShowNewCompanyFileDialog(path)) return false;
    wchar_t named[kCompanyFilePathCapacity];
    wmemcpy(named, path, kCompanyFilePathCapacity);
    if (!EnsureCompanyFileExtension(named, kCompanyFilePathCapacity)) return false;
    // The dialog's overwrite question judged the name it returned; a file
    // that only the extension names has not been asked about.
    if (wcscmp(named, path) == 0 || !PathExists(named) ||
        UserAgreesToReplace(kDialogOwner, kDialogTitle, named)) {
      wmemcpy(path, named, kCompanyFilePathCapacity);
      return true;
    }
    // Declined: the dialog comes back with the name the user typed, as it
    // stays open after its own question is declined.
  }
}

bool ShowNewCompanyFileDialog(wchar_t (&path)[kCompanyFilePathCapacity]) noexcept {
  const ModuleStateSwitch libraryResources(LibraryModuleState());
  SaveFileDialog dialog(kCompanyFileExtension, kDialogFlags, kDialogFilter, kDialogOwner, 0, true);
  dialog.SetTitle(kDialogTitle);
  dialog.SetFileBuffer(path, kCompanyFilePathCapacity);
  return dialog.DoModal() == IDOK;
}

}  // namespace zb
