#include "shown_text.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zvimport {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::uint32_t kUtf8 = 65001;

#ifndef _WIN32
// Windows-1252 from 0x80 to 0x9F; 0 where it has no character. Above, it is
// Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
#endif

void AppendHex(std::string& out, const char* prefix, std::uint32_t value, int digits) {
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += kHexDigits[(value >> shift) & 0xF];
}

void AppendUtf8(std::string& out, char32_t c) {
  const auto unit = [](std::uint32_t bits) { return static_cast<char>(bits); };
  if (c < 0x80) {
    out += unit(c);
  } else if (c < 0x800) {
    out += unit(0xC0 | (c >> 6));
    out += unit(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += unit(0xE0 | (c >> 12));
    out += unit(0x80 | ((c >> 6) & 0x3F));
    out += unit(0x80 | (c & 0x3F));
  } else {
    out += unit(0xF0 | (c >> 18));
    out += unit(0x80 | ((c >> 12) & 0x3F));
    out += unit(0x80 | ((c >> 6) & 0x3F));
    out += unit(0x80 | (c & 0x3F));
  }
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The marks and embeddings, overrides and isolates of the bidirectional
// algorithm.
bool IsBidirectionalControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

void AppendShown(std::string& out, char32_t c) {
  if (IsControl(c)) {
    AppendHex(out, "\\x", c, 2);
  } else if (IsBidirectionalControl(c)) {
    AppendHex(out, "\\u", c, 4);
  } else {
    AppendUtf8(out, c);
  }
}

// The length of the UTF-8 sequence that starts at |at| and the character it
// encodes; 0 when none does (a stray continuation byte, a cut or overlong
// sequence, a surrogate, beyond U+10FFFF).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, c = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

std::string ShownUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text, at, c);
    if (length == 0) {
      AppendHex(out, "\\x", static_cast<unsigned char>(text[at]), 2);
      ++at;
      continue;
    }
    AppendShown(out, c);
    at += length;
  }
  return out;
}

// Calls |character| with each character of |text|, read in |codePage| (0:
// the ANSI code page), and |stray| with each byte that is none.
template <typename Character, typename Stray>
void DecodeCodePage(std::string_view text, std::uint32_t codePage, Character character,
                    Stray stray) {
#ifdef _WIN32
  if (text.empty()) return;
  const UINT page = codePage == 0 ? CP_THREAD_ACP : codePage;
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(page, 0, text.data(), size, nullptr, 0);
  if (length <= 0) {
    for (const char byte : text) stray(static_cast<unsigned char>(byte));
    return;
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(page, 0, text.data(), size, &wide[0], length);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(wide[++i]) - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      stray(c);
      continue;
    }
    character(c);
  }
#else
  // Without the system's tables only Windows-1252 is known: the ANSI code
  // page of the machines this is run for, and what the labels of Latin-1
  // and ASCII read as. Other code pages show their bytes above ASCII raw.
  const bool windows1252 = codePage == 0 || codePage == 1252;
  for (const char byte : text) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x80) {
      character(value);
    } else if (!windows1252) {
      stray(value);
    } else if (value <= 0x9F) {
      const char16_t c = kWindows1252High[value - 0x80];
      if (c == 0) {
        stray(value);
      } else {
        character(c);
      }
    } else {
      character(value);
    }
  }
#endif
}

std::string ShownInCodePage(std::string_view text, std::uint32_t codePage) {
  std::string out;
  DecodeCodePage(
      text, codePage, [&](char32_t c) { AppendShown(out, c); },
      [&](char32_t c) { AppendHex(out, c > 0xFF ? "\\u" : "\\x", c, c > 0xFF ? 4 : 2); });
  return out;
}

}  // namespace

std::string ShownText(std::string_view text, std::uint32_t codePage) {
  return codePage == kUtf8 ? ShownUtf8(text) : ShownInCodePage(text, codePage);
}

std::string DocumentTextAsUtf8(std::string_view text, std::uint32_t codePage) {
  if (codePage == kUtf8) return std::string(text);
  std::string out;
  DecodeCodePage(
      text, codePage, [&](char32_t c) { AppendUtf8(out, c); },
      [&](char32_t c) { AppendHex(out, c > 0xFF ? "\\u" : "\\x", c, c > 0xFF ? 4 : 2); });
  return out;
}

}  // namespace zvimport
