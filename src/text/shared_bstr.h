#pragma once

// A BSTR that several owners share: one record holds the string and an atomic
// count, and the last holder to go frees both. The string is kept as given,
// never copied.

// oleauto.h needs the definitions of windows.h first.
#include <windows.h>

#include <oleauto.h>

#include "text/owned_bstr.h"

namespace zb {

class SharedBstr {
 public:
  // Empty: get() is null, length 0.
  SharedBstr() noexcept = default;
  // Keeps that very string in a new record, count 1. If the record cannot be
  // made, |adopted| is freed and ComError(E_OUTOFMEMORY) is raised.
  explicit SharedBstr(BSTR adopted);
  // Takes over the string that |owner| holds once the record is made. If it
  // cannot be, ComError(E_OUTOFMEMORY) is raised and |owner| keeps the
  // string, so that the caller can still use it (stop a session with it).
  static SharedBstr TakeOver(OwnedBstr& owner);
  SharedBstr(const SharedBstr& other) noexcept;
  SharedBstr(SharedBstr&& other) noexcept;
  // Releases the old record first; assigning a holder to itself changes nothing.
  SharedBstr& operator=(const SharedBstr& other) noexcept;
  SharedBstr& operator=(SharedBstr&& other) noexcept;
  ~SharedBstr();

  BSTR get() const noexcept;
  UINT length() const noexcept;
  // Number of holders sharing the record; 0 when empty.
  long use_count() const noexcept;

 private:
  struct Record;
  // Takes this holder's count off the record, and frees string and record
  // with the last; holds nothing after.
  void DropReference() noexcept;

  Record* record_ = nullptr;
};

// How the last holder frees the string; SysFreeString unless a test counts
// the frees. Returns the previous function; null restores SysFreeString.
using BstrFreeFunction = void(WINAPI*)(BSTR);
BstrFreeFunction SetSharedBstrFreeForTesting(BstrFreeFunction freeBstr) noexcept;

}  // namespace zb
