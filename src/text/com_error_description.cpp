#include "text/com_error_description.h"

namespace zb {

SharedBstr DescribeComError(const ComError& error) {
  IErrorInfo* info = error.ErrorInfo();
  if (!info) return SharedBstr();
  BSTR description = nullptr;
  if (FAILED(info->GetDescription(&description)) || !description) return SharedBstr();
  // Kept as the error information gave it; the holder frees it.
  return SharedBstr(description);
}

}  // namespace zb
