#pragma once

// Creating a new company file: the user picks where, the running product
// makes it through its automation object.

#include <cstddef>

#include "platform/result_code.h"
#include "product/desktop_sdk.h"

namespace zb {

// Wide characters of the chosen path, terminator included.
inline constexpr std::size_t kCompanyFilePathCapacity = 1024;

// 1001 when the product does not run (no dialog is shown); 1002 when no file
// was chosen; then, after the dialog, 1003 when the automation class is not
// registered, 1004 when the automation object cannot be made, 1005 when the
// product did not create the file. 1000 on success. The process's current
// folder is the same afterwards as before. Throws nothing.
ResultCode CreateNewCompanyFile() noexcept;

// The last step: the product's MakeCompanyFile for |path|. 1005 when the
// product refuses, or when memory runs out while the path becomes a string
// for it; 1000 otherwise.
ResultCode AskProductToMakeCompanyFile(DesktopApplication& application,
                                       const wchar_t* path) noexcept;

// Shows the save dialog into the emptied |path|; false when no file was
// chosen, or when the chosen path leaves no room for the extension. True with
// a path that ends in ".zvw", and that names no existing file unless the user
// agreed to replace it: where the extension makes another name of the one
// the dialog returned and that file exists, the user is asked as the dialog
// asks, and a No shows the dialog again with the returned name.
bool ChooseNewCompanyFile(wchar_t (&path)[kCompanyFilePathCapacity]) noexcept;

// The save dialog itself, with the library's resources current while it is
// open. True only when it was closed with OK.
bool ShowNewCompanyFileDialog(wchar_t (&path)[kCompanyFilePathCapacity]) noexcept;

}  // namespace zb
