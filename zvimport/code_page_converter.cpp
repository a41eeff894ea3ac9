#include "code_page_converter.h"

#include <windows.h>

#include <limits>

namespace zvimport {

bool SystemCodePageConverter::ToUtf8(std::string_view bytes, uint32_t codePage, std::string& utf8) {
  utf8.clear();
  if (bytes.empty()) return true;
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max() / 3)) return false;
  const int size = static_cast<int>(bytes.size());
  // Mostly one UTF-16 unit comes of one byte at least: then one call fills
  // room kept from piece to piece, else the call says how much it needs.
  if (wide_.size() < bytes.size()) wide_.resize(bytes.size());
  int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, &wide_[0],
                                   static_cast<int>(wide_.size()));
  if (length <= 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0 || length > std::numeric_limits<int>::max() / 3) return false;
    wide_.resize(static_cast<size_t>(length));
    length = MultiByteToWideChar(codePage, 0, bytes.data(), size, &wide_[0], length);
  }
  if (length <= 0) return false;
  // A unit takes three bytes of UTF-8 at most, a pair of them four.
  utf8.resize(static_cast<size_t>(length) * 3);
  const int narrow =
      WideCharToMultiByte(CP_UTF8, 0, wide_.data(), length, &utf8[0], length * 3, nullptr, nullptr);
  if (narrow <= 0) return false;
  utf8.resize(static_cast<size_t>(narrow));
  return true;
}

}  // namespace zvimport
