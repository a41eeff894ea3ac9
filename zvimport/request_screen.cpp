#include "request_screen.h"

#include <cstring>

#include "segmentation/xml_lexing.h"

namespace zvimport {

namespace {

std::string HexByte(unsigned byte) {
  const char digits[] = "0123456789ABCDEF";
  return std::string{digits[(byte >> 4) & 0xF], digits[byte & 0xF]};
}

}  // namespace

int Utf8SequenceLength(const unsigned char* p, int64_t left) {
  const unsigned lead = p[0];
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned codePoint = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (left < length) return 0;
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (p[i] & 0x3F);
  }
  if (length == 3 && (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF))) return 0;
  if (length == 4 && (codePoint < 0x10000 || codePoint > 0x10FFFF)) return 0;
  return length;
}

std::optional<Flaw> Screen(const char* data, int64_t begin, int64_t end, bool utf8) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  for (int64_t i = begin; i < end;) {
    // Most of a document is printable ASCII: eight such bytes at a time, a
    // word at a time, whose bytes are none below 0x20 and none from 0x80.
    if (end - i >= 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      if (((word - kOnes * 0x20) | word) & kHighs) {
        // Some byte needs the closer look below.
      } else {
        i += 8;
        continue;
      }
    }
    const unsigned byte = bytes[i];
    if (byte == 0) {
      return Flaw{i,
                  "The document holds a NUL byte, which no XML document may hold; an import cuts "
                  "the chunk that holds it short there.",
                  DamageEffect::kProductRefuses};
    }
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
      return Flaw{i,
                  "The document holds the control character U+00" + HexByte(byte) +
                      ", which no XML document may hold.",
                  DamageEffect::kProductRefuses};
    }
    if (utf8 && byte >= 0x80) {
      const int length = Utf8SequenceLength(bytes + i, end - i);
      if (length == 0) {
        return Flaw{i,
                    "The document is read as UTF-8, but the byte 0x" + HexByte(byte) +
                        " here does not begin a UTF-8 character; an import cannot convert the "
                        "chunk that holds it.",
                    DamageEffect::kImportStops};
      }
      i += length;
      continue;
    }
    ++i;
  }
  return std::nullopt;
}

std::optional<Declaration> FindDeclaration(const char* data, int64_t begin, int64_t end) {
  const std::string_view text(data + begin, static_cast<size_t>(end - begin));
  if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !zb::IsXmlBlank(text[5]))
    return std::nullopt;
  const size_t close = text.find("?>");
  if (close == std::string_view::npos) return std::nullopt;
  Declaration declaration;
  declaration.end = begin + static_cast<int64_t>(close) + 2;
  const std::string_view inside = text.substr(0, close);
  const size_t name = inside.find("encoding");
  if (name == std::string_view::npos) return declaration;
  size_t at = name + 8;
  while (at < inside.size() && zb::IsXmlBlank(inside[at])) ++at;
  if (at >= inside.size() || inside[at] != '=') return declaration;
  ++at;
  while (at < inside.size() && zb::IsXmlBlank(inside[at])) ++at;
  if (at >= inside.size() || (inside[at] != '"' && inside[at] != '\'')) return declaration;
  const size_t valueEnd = inside.find(inside[at], at + 1);
  if (valueEnd == std::string_view::npos) return declaration;
  declaration.encoding = std::string(inside.substr(at + 1, valueEnd - at - 1));
  declaration.encodingOffset = begin + static_cast<int64_t>(at) + 1;
  return declaration;
}

}  // namespace zvimport
