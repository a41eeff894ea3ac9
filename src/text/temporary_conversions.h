#pragma once

// Conversions whose result lives only as long as the converter object, which
// the caller keeps in its own frame. Both use the calling thread's ANSI code
// page and report every failure as a null result: the caller decides. Part of
// the library's conversion toolkit, kept whole although the library converts
// only from narrow today.

#include <windows.h>

#include <cstddef>
#include <memory>

namespace zb {

// Inputs up to this many elements (terminator included) are converted into
// storage inside the object; longer ones go to the heap, so no stack use grows
// with the input.
inline constexpr std::size_t kTemporaryInlineElements = 256;

// The largest n + 1 (n the input length without terminator) that is converted.
inline constexpr std::size_t kTemporaryMaxElements = 0x3FFFFFFF;

// True when an input of |length| elements, terminator not counted, may be
// converted at all.
constexpr bool TemporaryLengthAllowed(std::size_t length) noexcept {
  return length < kTemporaryMaxElements;
}

class NarrowToWideTemp {
 public:
  // Null input, a too long input, a failed allocation or a failed conversion
  // all give a null result.
  explicit NarrowToWideTemp(const char* text);
  NarrowToWideTemp(const NarrowToWideTemp&) = delete;
  NarrowToWideTemp& operator=(const NarrowToWideTemp&) = delete;

  const wchar_t* get() const noexcept { return result_; }

 private:
  wchar_t inline_[kTemporaryInlineElements];
  std::unique_ptr<wchar_t[]> heap_;
  const wchar_t* result_ = nullptr;
};

class WideToNarrowTemp {
 public:
  // As NarrowToWideTemp. Characters the code page lacks become its default
  // character.
  explicit WideToNarrowTemp(const wchar_t* text);
  WideToNarrowTemp(const WideToNarrowTemp&) = delete;
  WideToNarrowTemp& operator=(const WideToNarrowTemp&) = delete;

  const char* get() const noexcept { return result_; }

 private:
  char inline_[2 * kTemporaryInlineElements];
  std::unique_ptr<char[]> heap_;
  const char* result_ = nullptr;
};

}  // namespace zb
