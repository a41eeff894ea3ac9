#pragma once

// A save dialog of the system's common dialogs, used the way the library has
// always used one: built from its arguments, adjusted (title, file name
// buffer), then shown modally on the caller's thread.

#include <windows.h>

#include <string>

namespace zb {

class SaveFileDialog {
 public:
  // |defaultExtension| may be given with its dot (".zvw"): the system wants
  // it without and gets it so. |filter| is in the "description|pattern|" form
  // (pairs separated and ended by '|'); null shows every file. |newerStyle|
  // asks for the explorer-style dialog. |structSize| 0 means the size of the
  // system's structure. The strings are borrowed and must outlive DoModal.
  SaveFileDialog(const wchar_t* defaultExtension, DWORD flags, const wchar_t* filter, HWND parent,
                 DWORD structSize, bool newerStyle) noexcept;
  SaveFileDialog(const SaveFileDialog&) = delete;
  SaveFileDialog& operator=(const SaveFileDialog&) = delete;

  void SetTitle(const wchar_t* title) noexcept { title_ = title; }
  // The buffer receives the chosen path; its contents on entry are the
  // initial file name. |size| counts wide characters, terminator included.
  void SetFileBuffer(wchar_t* buffer, DWORD size) noexcept {
    buffer_ = buffer;
    bufferSize_ = size;
  }

  // Shows the dialog until the user closes it. IDOK when a path was chosen;
  // IDCANCEL when the user cancelled or the dialog could not be shown at all.
  INT_PTR DoModal() noexcept;

 private:
  const wchar_t* defaultExtension_;
  DWORD flags_;
  const wchar_t* filter_;
  HWND parent_;
  DWORD structSize_;
  const wchar_t* title_ = nullptr;
  wchar_t* buffer_ = nullptr;
  DWORD bufferSize_ = 0;
};

// The "a|b|" filter form turned into the system's: each '|' a terminator,
// and one more terminator at the end.
std::wstring SystemFilterText(const wchar_t* filter);

// The resource module that the last save dialog of this module was given
// (the current module state's, when it started); null before the first. The
// dialog's templates and strings come from there, so which module it is
// matters to anyone who switches module state around a dialog.
HMODULE LastSaveDialogResourceModule() noexcept;

}  // namespace zb
