#pragma once

// A BSTR that the library handed over to its host, freed when the holder
// goes, as the host owns every string the library hands out.

#include <windows.h>
// After windows.h, which it needs.
#include <oleauto.h>

#include <string>

namespace zvimport {

class ReceivedBstr {
 public:
  ReceivedBstr() = default;
  ~ReceivedBstr() { SysFreeString(text_); }
  ReceivedBstr(const ReceivedBstr&) = delete;
  ReceivedBstr& operator=(const ReceivedBstr&) = delete;

  // The slot to pass to the library; it must not hold a string yet.
  wchar_t** slot() { return &text_; }
  std::wstring text() const { return text_ ? std::wstring(text_, SysStringLen(text_)) : L""; }

 private:
  wchar_t* text_ = nullptr;
};

}  // namespace zvimport
