#include "text/narrow_to_bstr.h"

#include "platform/failures.h"
#include "text/owned_bstr.h"

namespace zb {

BSTR NarrowToBstr(const char* text) { return NarrowToBstrInCodePage(text, CP_ACP); }

BSTR NarrowToBstrInCodePage(const char* text, UINT codePage) {
  if (!text) return nullptr;
  // Without the flag invalid UTF-8 would silently become U+FFFD.
  const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
  const int measured = MultiByteToWideChar(codePage, flags, text, -1, nullptr, 0);
  if (measured <= 0) {
    if (flags && GetLastError() == ERROR_NO_UNICODE_TRANSLATION) {
      throw NarrowFailure{kUnableToConvertInput};
    }
    return nullptr;
  }
  OwnedBstr result(SysAllocStringLen(nullptr, static_cast<UINT>(measured - 1)));
  if (!result.get()) throw NarrowFailure{"Internal error: Out of memory."};
  // The allocation holds the terminator's slot too, so the whole input,
  // terminator included, fits.
  if (MultiByteToWideChar(codePage, flags, text, -1, result.get(), measured) != measured) {
    throw NarrowFailure{kUnableToConvertInput};
  }
  return result.release();
}

}  // namespace zb
