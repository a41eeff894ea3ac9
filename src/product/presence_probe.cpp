/*
 * Asks the system for a window by class on each call and keeps no state.
 */
#include "product/presence_probe.h"

#include "product/desktop_sdk.h"

namespace zb {

bool IsZentavoWindowPresent() { return FindWindowA(kZentavoMainWindowClass, nullptr) != nullptr; }

}  // namespace zb
