#include "product/service_creation.h"

namespace zb {

namespace {
// In-process server and handler, local and remote server: wherever the
// product chose to register its service.
constexpr DWORD kAnyServerContext =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
static_assert(kAnyServerContext == 23, "the product registers for any server context");
}  // namespace

ComPtr<SdkRequestService> CreateRequestService() {
  ComPtr<IUnknown> object;
  if (FAILED(CoCreateInstance(CLSID_SdkRequestService, nullptr, kAnyServerContext, IID_IUnknown,
                              object.put_void())) ||
      !object) {
    return nullptr;
  }
  // A local server may have been started without being put into its running
  // state yet.
  if (FAILED(OleRun(object.get()))) return nullptr;
  ComPtr<SdkRequestService> service;
  if (FAILED(object.QueryInto(IID_SdkRequestService, service))) return nullptr;
  return service;
}

}  // namespace zb
