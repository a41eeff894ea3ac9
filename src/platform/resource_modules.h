#pragma once

// The modules whose resources the library's UI searches, in order.

#include <windows.h>

namespace zb {

void EnterResourceModule(HMODULE module);
void LeaveResourceModule(HMODULE module);
bool IsResourceModuleEntered(HMODULE module);

}  // namespace zb
