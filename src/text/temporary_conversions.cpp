#include "text/temporary_conversions.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace zb {

NarrowToWideTemp::NarrowToWideTemp(const char* text) {
  if (!text) return;
  const std::size_t length = std::strlen(text);
  if (!TemporaryLengthAllowed(length)) return;
  // One narrow byte never gives more than one wide character.
  const std::size_t elements = length + 1;
  wchar_t* storage = inline_;
  if (elements > kTemporaryInlineElements) {
    heap_.reset(new (std::nothrow) wchar_t[elements]);
    storage = heap_.get();
    if (!storage) return;
  }
  storage[0] = L'\0';
  if (MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, storage, static_cast<int>(elements)) == 0) {
    return;
  }
  result_ = storage;
}

WideToNarrowTemp::WideToNarrowTemp(const wchar_t* text) {
  if (!text) return;
  const std::size_t length = std::wcslen(text);
  if (!TemporaryLengthAllowed(length)) return;
  // Measured rather than assumed: a code page may need more than two bytes
  // for a character.
  const int needed = WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return;
  char* storage = inline_;
  if (static_cast<std::size_t>(needed) > sizeof inline_) {
    heap_.reset(new (std::nothrow) char[needed]);
    storage = heap_.get();
    if (!storage) return;
  }
  storage[0] = '\0';
  if (WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, storage, needed, nullptr, nullptr) == 0) {
    return;
  }
  result_ = storage;
}

}  // namespace zb
