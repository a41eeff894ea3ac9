#pragma once

// The single owner of one BSTR, for the library, the simulator and zvimport
// alike: the handle holder over SysFreeString. Move only: one BSTR, one
// owner. A null BSTR is a valid empty value.
//
//   OwnedBstr copy = MakeBstr(L"text");      // a new copy; raises when out of memory
//   OwnedBstr maybe = MakeBstrNothrow(text);  // a new copy, or nothing
//   OwnedBstr adopted(received);              // takes over a BSTR the caller owned
//   service->Call(holder.put());              // frees what is held, then receives
//   *slot = holder.release();                 // hands it over to a receiver

// oleauto.h needs the definitions of windows.h first.
#include <windows.h>

#include <oleauto.h>

#include <string>
#include <string_view>

#include "platform/scoped_resource.h"

namespace zb {

struct BstrTraits {
  using Handle = BSTR;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle text) noexcept { SysFreeString(text); }
};

using OwnedBstr = ScopedResource<BstrTraits>;

// A copy of |text| up to its terminator. Null holds nothing and raises
// nothing; a failed allocation raises MemoryException.
OwnedBstr MakeBstr(const wchar_t* text);

// As MakeBstr, but a failed allocation holds nothing.
inline OwnedBstr MakeBstrNothrow(const wchar_t* text) noexcept {
  return OwnedBstr(text ? SysAllocString(text) : nullptr);
}

// A copy of the whole of |text|, embedded NULs included; holds nothing only
// when out of memory. A literal or other pointer takes the form above, which
// stops at the first NUL.
inline OwnedBstr MakeBstrNothrow(std::wstring_view text) noexcept {
  return OwnedBstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

// |text| converted in the calling thread's ANSI code page, into a BSTR of
// exactly the converted length. Null holds nothing; the empty text gives an
// empty BSTR, not null. Every failure, a failed measurement included, raises
// MemoryException.
OwnedBstr MakeBstrFromNarrow(const char* text);

// The whole of a BSTR (embedded NULs included); empty for null.
inline std::wstring BstrText(BSTR text) {
  return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

}  // namespace zb
