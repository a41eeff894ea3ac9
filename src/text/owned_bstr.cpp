#include "text/owned_bstr.h"

#include <utility>

#include "platform/failures.h"

namespace zb {

OwnedBstr::OwnedBstr(OwnedBstr&& other) noexcept : s_(other.Release()) {}

OwnedBstr& OwnedBstr::operator=(OwnedBstr&& other) noexcept {
  if (this != &other) {
    reset();
    s_ = other.Release();
  }
  return *this;
}

OwnedBstr::~OwnedBstr() { reset(); }

OwnedBstr OwnedBstr::Adopt(BSTR s) noexcept { return OwnedBstr(s); }

OwnedBstr OwnedBstr::FromNarrow(const char* text) {
  if (!text) return OwnedBstr();
  const int measured = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
  if (measured <= 0) ThrowMemoryException();
  // The allocation adds room for the terminator, so the conversion gets all
  // |measured| characters it asked for.
  OwnedBstr holder(SysAllocStringLen(nullptr, static_cast<UINT>(measured - 1)));
  if (!holder.s_) ThrowMemoryException();
  if (MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, holder.s_, measured) != measured) {
    ThrowMemoryException();
  }
  return holder;
}

OwnedBstr OwnedBstr::FromWide(const wchar_t* text) {
  if (!text) return OwnedBstr();
  OwnedBstr holder(SysAllocString(text));
  if (!holder.s_) ThrowMemoryException();
  return holder;
}

UINT OwnedBstr::length() const noexcept { return SysStringLen(s_); }

BSTR* OwnedBstr::Receive() noexcept {
  reset();
  return &s_;
}

BSTR OwnedBstr::Release() noexcept { return std::exchange(s_, nullptr); }

void OwnedBstr::reset() noexcept {
  if (BSTR old = std::exchange(s_, nullptr)) SysFreeString(old);
}

}  // namespace zb
