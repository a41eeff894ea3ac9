#pragma once

// Builds the BSTR of a request document from its narrow pieces (header,
// elements, trailer) in one allocation, without joining the pieces first.
// The result is the one that NarrowToBstrInCodePage gives for the pieces
// joined, each taken up to its first NUL, and so are its failures: invalid
// UTF-8 raises NarrowFailure "Interal error: Unable to convert input.", a
// failed allocation "Internal error: Out of memory.".
//
// How it converts depends on the code page, which is looked at once:
//   - a code page of one byte a character (1252 and its kind) goes through a
//     table of 256 units that the system's own conversion filled;
//   - UTF-8 widens ASCII and the well-formed characters of two and three
//     bytes itself and hands any other run of bytes above 0x7F to the
//     system's conversion;
//   - any other code page (those of two bytes a character) is joined and
//     converted by the system as a whole.

// oleauto.h needs the definitions of windows.h first.
#include <windows.h>

#include <oleauto.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "text/owned_bstr.h"

namespace zb {

class BstrWidener {
 public:
  // CP_ACP stands for the system ANSI code page, as for MultiByteToWideChar.
  explicit BstrWidener(UINT codePage);

  // A new BSTR that the caller frees. Null only where NarrowToBstrInCodePage
  // gives null: when the system cannot even measure the text.
  BSTR Widen(std::initializer_list<std::string_view> pieces) const;

  // The same into |target|, whose string is grown or shrunk to the result
  // with SysReAllocStringLen instead of a new one being made, so that one
  // BSTR serves every chunk of an import. Where Widen gives null, |target|
  // is left holding nothing; on failure it holds a string of no defined text.
  void WidenInto(OwnedBstr& target, std::initializer_list<std::string_view> pieces) const;

  // The same for |header| and |trailer| around |body|, which is UTF-16
  // already and goes in as it is, NULs included: the result is |header|
  // widened, |body|, |trailer| widened, each narrow piece on its own up to
  // its first NUL (no character begins in one piece and ends in another),
  // with the failures of WidenInto.
  void WidenAroundInto(OwnedBstr& target, std::string_view header, std::wstring_view body,
                       std::string_view trailer) const;

 private:
  enum class Method { Table, Utf8, System };

  void WidenThroughTable(const std::string_view* texts, size_t count, OwnedBstr& target) const;
  // Widens |piece| up to its first NUL into |out|; returns the units.
  size_t WidenThroughTable(std::string_view piece, wchar_t* out) const;
  void WidenUtf8(const std::string_view* texts, size_t count, OwnedBstr& target) const;
  void WidenThroughSystem(const std::string_view* texts, size_t count, OwnedBstr& target) const;

  UINT codePage_;
  Method method_ = Method::System;
  // With the table: whether it maps every byte below 0x80 to itself, so that
  // runs of ASCII can skip it.
  bool asciiUnchanged_ = false;
  uint16_t table_[256] = {};
};

}  // namespace zb
