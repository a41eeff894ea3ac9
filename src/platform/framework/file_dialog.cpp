#include "platform/framework/file_dialog.h"

#include <commdlg.h>

#include <new>

#include "platform/framework/module_state.h"

namespace zb {
namespace {

// Written and read on the thread that shows dialogs, like the module state.
HMODULE lastResourceModule = nullptr;

}  // namespace

SaveFileDialog::SaveFileDialog(const wchar_t* defaultExtension, DWORD flags, const wchar_t* filter,
                               HWND parent, DWORD structSize, bool newerStyle) noexcept
    : defaultExtension_(defaultExtension),
      flags_(newerStyle ? (flags | OFN_EXPLORER) : flags),
      filter_(filter),
      parent_(parent),
      structSize_(structSize != 0 ? structSize : sizeof(OPENFILENAMEW)) {
  // The system would take a leading dot as part of the extension and save
  // "name..zvw".
  if (defaultExtension_ && *defaultExtension_ == L'.') ++defaultExtension_;
}

INT_PTR SaveFileDialog::DoModal() noexcept {
  std::wstring filter;
  try {
    filter = SystemFilterText(filter_);
  } catch (const std::bad_alloc&) {
    return IDCANCEL;
  }

  OPENFILENAMEW dialog{};
  dialog.lStructSize = structSize_;
  dialog.hwndOwner = parent_;
  dialog.hInstance = reinterpret_cast<HINSTANCE>(CurrentModuleState().resourceModule);
  dialog.lpstrFilter = filter_ ? filter.c_str() : nullptr;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer_;
  dialog.nMaxFile = bufferSize_;
  dialog.lpstrTitle = title_;
  dialog.Flags = flags_;
  dialog.lpstrDefExt = defaultExtension_;
  lastResourceModule = reinterpret_cast<HMODULE>(dialog.hInstance);

  return GetSaveFileNameW(&dialog) ? IDOK : IDCANCEL;
}

std::wstring SystemFilterText(const wchar_t* filter) {
  std::wstring text = filter ? filter : L"";
  for (wchar_t& c : text) {
    if (c == L'|') c = L'\0';
  }
  // c_str() supplies the second terminator after this one.
  text.push_back(L'\0');
  return text;
}

HMODULE LastSaveDialogResourceModule() noexcept { return lastResourceModule; }

}  // namespace zb
