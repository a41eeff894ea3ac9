/*
 * Converts between UTF-16 text and escaped UTF-8 fields. The writer combines surrogate pairs into
 * one code point and the reader splits them again. The reader also advances the caller's position,
 * so that successive fields can be taken from one line.
 */
#include "line_fields.h"

#include <cstdint>

namespace zsim {

namespace {

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // Six low bits go into the last byte, the rest into the lead byte: 0xE9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

void AppendField(std::string& out, std::wstring_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t unit = static_cast<uint16_t>(text[i]);
    switch (unit) {
      case L'\\':
        out += "\\\\";
        continue;
      case L'\t':
        out += "\\t";
        continue;
      case L'\r':
        out += "\\r";
        continue;
      case L'\n':
        out += "\\n";
        continue;
      default:
        break;
    }
    // D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600, written as four bytes. A surrogate
    // without its partner falls through and is encoded by itself.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size()) {
      const uint32_t low = static_cast<uint16_t>(text[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, unit);
  }
}

bool ReadField(const std::string& line, size_t& pos, std::wstring& out) {
  out.clear();
  while (pos < line.size() && line[pos] != '\t') {
    const auto byte = static_cast<unsigned char>(line[pos]);
    if (byte == '\\') {
      // A backslash at the end of the line has lost its second character.
      if (pos + 1 >= line.size()) return false;
      switch (line[pos + 1]) {
        case '\\':
          out += L'\\';
          break;
        case 't':
          out += L'\t';
          break;
        case 'r':
          out += L'\r';
          break;
        case 'n':
          out += L'\n';
          break;
        default:
          return false;
      }
      pos += 2;
      continue;
    }
    int extra = 0;
    uint32_t code = byte;
    // The lead byte tells how many bytes follow; its marker bits are masked off. The tests run
    // from the highest range down, as each checks only a lower bound.
    if (byte >= 0xF0) {
      extra = 3;
      code = byte & 0x07;
    } else if (byte >= 0xE0) {
      extra = 2;
      code = byte & 0x0F;
    } else if (byte >= 0xC0) {
      extra = 1;
      code = byte & 0x1F;
    } else if (byte >= 0x80) {
      // A continuation byte cannot start a character.
      return false;
    }
    // pos + extra is the index of the character's last byte, which must lie inside the line.
    if (extra > 0 && pos + extra >= line.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(line[pos + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    pos += 1 + extra;
    // Reverses the pairing: 0x1F600 less 0x10000 is 0xF600, giving D83D and DE00. A lone surrogate
    // is below the limit and goes out as the single unit it was.
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (code >> 10));
      out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<wchar_t>(code);
    }
  }
  return true;
}

}  // namespace zsim
