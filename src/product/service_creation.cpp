#include "product/service_creation.h"

namespace zb {

ComPtr<SdkRequestService> CreateRequestService() {
  ComPtr<IUnknown> object;
  if (FAILED(CoCreateInstance(CLSID_SdkRequestService, nullptr, CLSCTX_ALL, IID_IUnknown,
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
