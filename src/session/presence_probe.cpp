/*
 * Tells whether the product runs by finding its top-level window.
 */
#include "session/presence_probe.h"

#include "session/desktop_sdk.h"

namespace zb {

// The null title matches any caption.
bool IsZentavoWindowPresent() { return FindWindowA(kZentavoMainWindowClass, nullptr) != nullptr; }

}  // namespace zb
