#include "session/version_check.h"

#include "platform/com_ptr.h"
#include "platform/failures.h"
#include "product/presence_probe.h"
#include "product/service_creation.h"

namespace zb {

namespace {

using VersionRead = HRESULT (STDMETHODCALLTYPE SdkRequestService::*)(short*);

short ReadComponent(SdkRequestService* service, VersionRead read) {
  // A service that answers success without writing must not leave us
  // comparing whatever the stack held.
  short value = 0;
  ThrowIfFailed((service->*read)(&value), service, IID_SdkRequestService);
  return value;
}

}  // namespace

bool VersionAtLeast(SdkRequestService* service, const RequiredVersion& required) {
  // Its own counted reference, so the service outlives the call whatever the caller holds.
  const ComPtr<SdkRequestService> held(service);
  const short first = ReadComponent(held.get(), &SdkRequestService::GetVersionFirst);
  if (first != required.first) return first > required.first;
  const short second = ReadComponent(held.get(), &SdkRequestService::GetVersionSecond);
  if (second != required.second) return second > required.second;
  return ReadComponent(held.get(), &SdkRequestService::GetVersionThird) >= required.third;
}

bool IsDesktopReady(const RequiredVersion& required) {
  if (!IsZentavoWindowPresent()) return false;
  const ComPtr<SdkRequestService> service = CreateRequestService();
  if (!service) return false;
  return VersionAtLeast(service.get(), required);
}

}  // namespace zb
