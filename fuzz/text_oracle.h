#pragma once

// What the conversion fuzz targets check the library against: a reading of
// UTF-16 and UTF-8 of their own, written from the definitions and sharing
// nothing with the library or with the system stand-in, and the way they
// turn fuzz bytes into a host's wide text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zb_fuzz {

// UTF-16 code units. Targets that hand them to the library build with a
// wchar_t of 16 bits, as on Windows, and read them as wchar_t there.
using Utf16 = std::u16string;

// A host's wide text from fuzz bytes, so that the landmarks of a document
// stay the bytes a dictionary holds: bytes below 0x80 are those characters;
// 0x80 to 0xEF stand for characters of every UTF-8 length and for lone
// halves of surrogate pairs; 0xF0 and up take the next two bytes as any code
// unit. A zero unit ends the text, as a C string ends there.
inline Utf16 HostTextFromBytes(const uint8_t* data, size_t size) {
  static const char16_t kSpecial[16] = {0xFEFF, 0xFFFD, 0xFFFE, 0xFFFF, 0xE000, 0x0800,
                                        0x07FF, 0x0080, 0x00FF, 0x0100, 0x2028, 0xFDD0,
                                        0x000D, 0x000A, 0x0009, 0x0020};
  static const char16_t kHigh[8] = {0xD800, 0xD83D, 0xDBFF, 0xD801, 0xD83C, 0xDB40, 0xD834, 0xDAAA};
  static const char16_t kLow[8] = {0xDC00, 0xDE80, 0xDFFF, 0xDC01, 0xDF89, 0xDD1E, 0xDE00, 0xDCCC};
  Utf16 text;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = data[i];
    char16_t unit = 0;
    if (byte < 0x80) {
      unit = byte;
    } else if (byte < 0xA0) {
      unit = static_cast<char16_t>(0x00C0 + (byte - 0x80));  // two bytes in UTF-8
    } else if (byte < 0xB0) {
      unit = static_cast<char16_t>(0x0391 + (byte - 0xA0));  // two bytes
    } else if (byte < 0xC0) {
      unit = static_cast<char16_t>(0x6771 + (byte - 0xB0));  // three bytes
    } else if (byte < 0xC8) {
      unit = kHigh[byte - 0xC0];
    } else if (byte < 0xD0) {
      unit = kLow[byte - 0xC8];
    } else if (byte < 0xE0) {
      unit = kSpecial[byte - 0xD0];
    } else if (byte < 0xF0) {
      unit = static_cast<char16_t>(0x20AC + (byte - 0xE0));  // three bytes
    } else {
      if (i + 2 >= size) break;
      unit = static_cast<char16_t>((data[i + 1] << 8) | data[i + 2]);
      i += 2;
    }
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

inline bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Whether every surrogate is half of a pair, high then low.
inline bool IsWellFormedUtf16(const Utf16& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsLow(text[i])) return false;
    if (IsHigh(text[i])) {
      if (i + 1 >= text.size() || !IsLow(text[i + 1])) return false;
      ++i;
    }
  }
  return true;
}

// The UTF-8 form of well-formed |text|, and for each byte offset at which a
// character begins (and for the end) the offset of its first code unit;
// SIZE_MAX elsewhere.
struct Utf8Form {
  std::string bytes;
  std::vector<size_t> unitAt;
};

inline Utf8Form EncodeUtf8(const Utf16& text) {
  Utf8Form form;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = static_cast<uint32_t>(text[i]);
    const size_t firstUnit = i;
    if (IsHigh(text[i])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    form.unitAt.resize(form.bytes.size() + 1, SIZE_MAX);
    form.unitAt[form.bytes.size()] = firstUnit;
    if (code < 0x80) {
      form.bytes += static_cast<char>(code);
    } else {
      // Continuation bytes carry six bits each; the lead byte the rest.
      const int continuations = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
      static const uint8_t kLeadMark[4] = {0, 0xC0, 0xE0, 0xF0};
      form.bytes += static_cast<char>(kLeadMark[continuations] | (code >> (6 * continuations)));
      for (int k = continuations - 1; k >= 0; --k) {
        form.bytes += static_cast<char>(0x80 | ((code >> (6 * k)) & 0x3F));
      }
    }
  }
  form.unitAt.resize(form.bytes.size() + 1, SIZE_MAX);
  form.unitAt[form.bytes.size()] = text.size();
  return form;
}

// The UTF-16 form of |bytes| when they are well-formed UTF-8 (the shortest
// form of a scalar value: no surrogates, nothing beyond U+10FFFF), else none.
inline std::optional<Utf16> DecodeUtf8(std::string_view bytes) {
  Utf16 text;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t lead = static_cast<uint8_t>(bytes[i]);
    int length = 0;
    if (lead < 0x80) {
      length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
    } else {
      return std::nullopt;
    }
    if (i + static_cast<size_t>(length) > bytes.size()) return std::nullopt;
    uint32_t code = length == 1 ? lead : lead & (0xFFu >> (length + 1));
    for (int k = 1; k < length; ++k) {
      const uint8_t next = static_cast<uint8_t>(bytes[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3Fu);
    }
    static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return std::nullopt;
    }
    if (code >= 0x10000) {
      text.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(code));
    }
    i += static_cast<size_t>(length);
  }
  return text;
}

// Code page 1252 as the system stand-in reads it: the printable characters
// of 0x80 to 0x9F, every other byte as the character of that value.
inline Utf16 DecodeCp1252(std::string_view bytes) {
  static const char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  Utf16 text;
  for (const char c : bytes) {
    const uint8_t byte = static_cast<uint8_t>(c);
    text.push_back(byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte);
  }
  return text;
}

inline Utf16 Widen(std::string_view ascii) { return Utf16(ascii.begin(), ascii.end()); }

}  // namespace zb_fuzz

namespace zb_fuzz {

// How many bytes the byte source hands out at a time, chosen by an input's
// first byte, so that window edges fall everywhere: 1 to 255, or for 0 the
// source's own size.
inline size_t WindowBytes(uint8_t choice, size_t ownSize) { return choice ? choice : ownSize; }

}  // namespace zb_fuzz
