#include "code_page_converter.h"

#include <windows.h>

#include <cstring>
#include <limits>

namespace zvimport {

bool SystemCodePageConverter::ToUtf8(std::string_view bytes, uint32_t codePage, std::string& utf8) {
  if (learnt_ != codePage) Learn(codePage);
  if (!byteWise_) return BySystem(bytes, codePage, utf8);
  utf8.resize(bytes.size() * 3);
  char* into = &utf8[0];
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    // ASCII, most of a document, eight bytes at a time.
    if (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        std::memcpy(into, &word, sizeof word);
        p += 8;
        into += 8;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(*p++);
    if (byte < 0x80) {
      *into++ = static_cast<char>(byte);
      continue;
    }
    const unsigned length = highLength_[byte - 0x80];
    for (unsigned i = 0; i < length; ++i) *into++ = high_[byte - 0x80][i];
  }
  utf8.resize(static_cast<size_t>(into - utf8.data()));
  return true;
}

void SystemCodePageConverter::Learn(uint32_t codePage) {
  learnt_ = codePage;
  byteWise_ = false;
  CPINFO info = {};
  // The code pages of one byte a character read each byte alone, but for
  // those with combining marks, which the system might compose.
  if (!GetCPInfo(codePage, &info) || info.MaxCharSize != 1) return;
  const UINT resolved = codePage == CP_ACP ? GetACP() : codePage;
  if (resolved == 1255 || resolved == 1258) return;
  std::string utf8;
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    const char c = static_cast<char>(byte);
    if (!BySystem(std::string_view(&c, 1), codePage, utf8) || utf8.size() > 4) return;
    utf8.copy(high_[byte - 0x80], utf8.size());
    highLength_[byte - 0x80] = static_cast<uint8_t>(utf8.size());
  }
  byteWise_ = true;
}

bool SystemCodePageConverter::BySystem(std::string_view bytes, uint32_t codePage,
                                       std::string& utf8) {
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
