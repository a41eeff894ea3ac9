#pragma once

#include "product/desktop_sdk.h"
#include "session/required_version.h"

namespace zb {

// Whether |service| (not null) reports at least |required|, compared in
// order, most significant first; a component is read only when the ones
// before it are equal. A failed read raises ComError.
bool VersionAtLeast(SdkRequestService* service, const RequiredVersion& required);

// True only when the product's window is there, a request service can be
// made and it is at least |required|. A failed version read raises ComError;
// every other failure answers false. Without the window no COM object is made.
bool IsDesktopReady(const RequiredVersion& required);

}  // namespace zb
