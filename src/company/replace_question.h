#pragma once

// The question the save dialog asks before it lets an existing file be
// replaced, asked by the library about a name that the dialog never saw.

#include <windows.h>

namespace zb {

// Shows "<path> already exists." with "Do you want to replace it?" under
// |title|, owned by |owner| (the save dialog's own owner, so that it is as
// modal as the dialog was), and waits for the answer. True only for Yes; a
// question that cannot be shown is a No, since nothing may be replaced that
// the user did not agree to.
bool UserAgreesToReplace(HWND owner, const wchar_t* title, const wchar_t* path) noexcept;

}  // namespace zb
