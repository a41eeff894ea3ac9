#include "code_page_converter.h"

#include <windows.h>

#include <limits>

namespace zvimport {

std::optional<std::string> SystemCodePageConverter::ToUtf8(std::string_view bytes,
                                                           uint32_t codePage) {
  if (bytes.empty()) return std::string();
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  wide_.resize(static_cast<size_t>(length));
  MultiByteToWideChar(codePage, 0, bytes.data(), size, &wide_[0], length);
  const int narrow =
      WideCharToMultiByte(CP_UTF8, 0, wide_.data(), length, nullptr, 0, nullptr, nullptr);
  if (narrow <= 0) return std::nullopt;
  std::string utf8(static_cast<size_t>(narrow), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide_.data(), length, &utf8[0], narrow, nullptr, nullptr);
  return utf8;
}

}  // namespace zvimport
