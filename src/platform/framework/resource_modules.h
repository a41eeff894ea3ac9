#pragma once

// The modules whose resources the library's UI searches, in order. Nothing
// reads the list today; it exists so that load enters the library and unload
// leaves it at their usual steps of the load and unload order.

#include <windows.h>

namespace zb {

void EnterResourceModule(HMODULE module);
void LeaveResourceModule(HMODULE module);

}  // namespace zb
