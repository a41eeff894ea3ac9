#pragma once

// The single owner of one BSTR. Building from text allocates a copy; taking
// over an existing BSTR is the named call Adopt. Move only: one BSTR, one
// owner. A null BSTR is a valid empty value.

// oleauto.h needs the definitions of windows.h first.
#include <windows.h>

#include <oleauto.h>

namespace zb {

class OwnedBstr {
 public:
  // Holds nothing.
  OwnedBstr() noexcept = default;
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;
  OwnedBstr(OwnedBstr&& other) noexcept;
  OwnedBstr& operator=(OwnedBstr&& other) noexcept;
  ~OwnedBstr();

  // Takes over |s|, which the caller owned; the holder frees it.
  static OwnedBstr Adopt(BSTR s) noexcept;
  // Converts |text| in the calling thread's ANSI code page. Null holds
  // nothing. Every failure, a failed measurement included, raises
  // MemoryException.
  static OwnedBstr FromNarrow(const char* text);
  // Copies |text|. Null holds nothing; a failed allocation raises
  // MemoryException.
  static OwnedBstr FromWide(const wchar_t* text);

  BSTR get() const noexcept { return s_; }
  // 0 when nothing is held.
  UINT length() const noexcept;

  // The slot for an out-parameter. Frees what is held first, so
  //   service->Call(holder.Receive());
  // never leaks an earlier string.
  BSTR* Receive() noexcept;
  // Hands the BSTR over to the caller, who frees it; holds nothing after.
  BSTR Release() noexcept;

 private:
  explicit OwnedBstr(BSTR s) noexcept : s_(s) {}
  void reset() noexcept;

  BSTR s_ = nullptr;
};

}  // namespace zb
