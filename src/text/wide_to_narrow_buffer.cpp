/*
 * Turns NUL-terminated wide text into a malloc'd narrow buffer in two passes: WideCharToMultiByte
 * measures first, then fills a buffer of that size. The length of -1 makes both passes include the
 * terminator. Conversion failures become empty text on the code page route but throw on the UTF-8
 * route.
 */
#include "text/wide_to_narrow_buffer.h"

#include <windows.h>

#include <cstddef>

#include "platform/failures.h"

namespace zb {

namespace {

// Needs |bytes| of at least 1, as the last index is bytes - 1; with exactly 1, both writes hit the
// same byte.
NarrowBuffer AllocateTerminated(std::size_t bytes) {
  NarrowBuffer buffer(static_cast<char*>(malloc(bytes)));
  if (!buffer) ThrowMemoryException();
  buffer.get()[0] = '\0';
  buffer.get()[bytes - 1] = '\0';
  return buffer;
}

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool IsValidUtf16(const wchar_t* text) {
  for (const wchar_t* p = text; *p; ++p) {
    if (IsHighSurrogate(*p)) {
      // At the end of the text p[1] is the terminator, which is no low surrogate, so a trailing
      // high surrogate fails without reading further.
      if (!IsLowSurrogate(p[1])) return false;
      ++p;
    } else if (IsLowSurrogate(*p)) {
      return false;
    }
  }
  return true;
}

[[noreturn]] void ThrowInvalidUtf16() {
  throw NarrowFailure{"Internal error: The request text is not valid UTF-16."};
}

}  // namespace

NarrowBuffer WideToNarrowBuffer(const wchar_t* text) {
  return WideToNarrowBufferInCodePage(text, GetACP());
}

NarrowBuffer WideToNarrowBufferInCodePage(const wchar_t* text, unsigned codePage) {
  if (!text) return AllocateTerminated(1);
  const int needed = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // A text that cannot even be measured goes on as empty text, as a failed
  // conversion always has.
  if (needed <= 0) return AllocateTerminated(1);
  NarrowBuffer buffer = AllocateTerminated(static_cast<std::size_t>(needed));
  if (WideCharToMultiByte(codePage, 0, text, -1, buffer.get(), needed, nullptr, nullptr) == 0) {
    // Drops whatever a failed second pass left behind, so the caller sees empty text.
    buffer.get()[0] = '\0';
  }
  return buffer;
}

NarrowBuffer WideToUtf8Buffer(const wchar_t* text) {
  if (!text) return AllocateTerminated(1);
  // Checked here as well: not every system honours WC_ERR_INVALID_CHARS.
  if (!IsValidUtf16(text)) ThrowInvalidUtf16();
  DWORD flags = WC_ERR_INVALID_CHARS;
  int needed = WideCharToMultiByte(CP_UTF8, flags, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    // |flags| stays 0 for the fill below as well, so both passes run under the same rules and
    // their sizes can be compared.
    flags = 0;
    needed = WideCharToMultiByte(CP_UTF8, flags, text, -1, nullptr, 0, nullptr, nullptr);
  }
  if (needed <= 0) ThrowInvalidUtf16();
  NarrowBuffer buffer = AllocateTerminated(static_cast<std::size_t>(needed));
  if (WideCharToMultiByte(CP_UTF8, flags, text, -1, buffer.get(), needed, nullptr, nullptr) !=
      needed) {
    ThrowInvalidUtf16();
  }
  return buffer;
}

}  // namespace zb
