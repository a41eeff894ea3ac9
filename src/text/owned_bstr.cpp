#include "text/owned_bstr.h"

#include "platform/failures.h"

namespace zb {

OwnedBstr MakeBstr(const wchar_t* text) {
  if (!text) return OwnedBstr();
  OwnedBstr holder = MakeBstrNothrow(text);
  if (!holder) ThrowMemoryException();
  return holder;
}

OwnedBstr MakeBstrFromNarrow(const char* text) {
  if (!text) return OwnedBstr();
  const int measured = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
  if (measured <= 0) ThrowMemoryException();
  // The allocation adds room for the terminator, so the conversion gets all
  // |measured| characters it asked for.
  OwnedBstr holder(SysAllocStringLen(nullptr, static_cast<UINT>(measured - 1)));
  if (!holder) ThrowMemoryException();
  if (MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, holder.get(), measured) != measured) {
    ThrowMemoryException();
  }
  return holder;
}

}  // namespace zb
