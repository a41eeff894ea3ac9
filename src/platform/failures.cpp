/*
 * Turns failed HRESULTs and memory exhaustion into the library's own exceptions.
 */
#include "platform/failures.h"

#include <oleauto.h>

namespace zb {

void ThrowMemoryException() { throw MemoryException(); }

ComError::ComError(HRESULT hr, IErrorInfo* errorInfo, REFIID iid) noexcept
    : hr_(hr), iid_(iid), errorInfo_(ComPtr<IErrorInfo>::Attach(errorInfo)) {}

void ThrowIfFailed(HRESULT hr, IUnknown* object, REFIID iid) {
  if (SUCCEEDED(hr)) return;
  ComPtr<IErrorInfo> info;
  if (object) {
    ComPtr<ISupportErrorInfo> support;
    // GetErrorInfo also clears the thread's error object, so it is called only after the object
    // has claimed it for this interface.
    if (SUCCEEDED(object->QueryInterface(IID_ISupportErrorInfo, support.put_void())) && support &&
        support->InterfaceSupportsErrorInfo(iid) == S_OK) {
      // S_FALSE means there is none; the slot may then still be null.
      if (::GetErrorInfo(0, info.put()) != S_OK) info.reset();
    }
  }
  // release passes the reference on without an AddRef, matching the Attach in the constructor.
  throw ComError(hr, info.release(), iid);
}

}  // namespace zb
