#pragma once

#include "platform/com_ptr.h"
#include "product/desktop_sdk.h"

namespace zb {

// A new request service of the running product, or null when any step of
// making it fails. Each check and each import session makes its own.
ComPtr<SdkRequestService> CreateRequestService();

}  // namespace zb
