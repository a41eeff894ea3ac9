#pragma once

// Wide text to a narrow heap buffer that the caller frees with free(); the
// unique_ptr below does that. The buffer is always terminated. Part of the
// library's conversion toolkit, kept whole although the library makes only
// UTF-8 copies today.

#include <cstdlib>
#include <memory>

namespace zb {

struct FreeDeleter {
  void operator()(void* p) const noexcept { free(p); }
};
using NarrowBuffer = std::unique_ptr<char, FreeDeleter>;

// Converts in the system ANSI code page (GetACP). Null input gives empty
// text; characters the code page lacks become its default character. The
// buffer is sized by what the conversion needs, so code pages with more than
// two bytes for a character are converted whole. A failed allocation raises
// MemoryException.
NarrowBuffer WideToNarrowBuffer(const wchar_t* text);

// The same with an explicit code page; WideToNarrowBuffer passes GetACP().
NarrowBuffer WideToNarrowBufferInCodePage(const wchar_t* text, unsigned codePage);

// A lossless UTF-8 copy. Null input gives empty text. Text that is not valid
// UTF-16 (an unpaired surrogate) raises NarrowFailure "Internal error: The
// request text is not valid UTF-16."; a failed allocation raises
// MemoryException.
NarrowBuffer WideToUtf8Buffer(const wchar_t* text);

}  // namespace zb
