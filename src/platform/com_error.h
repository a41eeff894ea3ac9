#pragma once

// A failed COM call as it travels inside the library: the HRESULT, the
// interface the call was made on and, when the object declared it, the error
// information that the object left on the thread. Not a std::exception: at the
// export boundary it is one of the unknown exceptions.

#include <oaidl.h>
#include <windows.h>

#include "platform/com_ptr.h"

namespace zb {

class ComError {
 public:
  // Adopts |errorInfo| (may be null): the error releases that reference.
  ComError(HRESULT hr, IErrorInfo* errorInfo, REFIID iid) noexcept;

  // Copies share the error information, each with a reference of its own.
  ComError(const ComError&) noexcept = default;
  ComError(ComError&&) noexcept = default;
  ComError& operator=(const ComError&) noexcept = default;
  ComError& operator=(ComError&&) noexcept = default;
  ~ComError() = default;

  HRESULT hr() const noexcept { return hr_; }
  const IID& Interface() const noexcept { return iid_; }
  // Borrowed: valid while this error lives. Null when none was taken.
  IErrorInfo* ErrorInfo() const noexcept { return errorInfo_.get(); }

 private:
  HRESULT hr_;
  IID iid_;
  ComPtr<IErrorInfo> errorInfo_;
};

// Raises the ComError for a call on |object| through interface |iid| that
// failed with |hr|. The thread's current error information goes into the
// error only when |object| says, through ISupportErrorInfo, that it sets it
// for |iid|; otherwise whatever lies on the thread belongs to someone else.
[[noreturn]] void ThrowServiceError(HRESULT hr, IUnknown* object, REFIID iid);

}  // namespace zb
