/*
 * Works out, at compile time, which lexical classes an ASCII byte belongs to, and answers whether
 * a character may begin or continue an XML name. ClassOf sets the bits for one byte,
 * ByteClassTable runs it over the 128 ASCII values, and the exported array copies the result for
 * HasByteClass to test. The two name functions look ASCII up in that array and compare ranges
 * above it.
 */
#include "xml_character_classes.h"

namespace zvimport {

namespace {

// Example: '-' may continue a name but not begin one, and of the plain classes it misses the
// comment's alone, so it gets 2 + 4 + 8 + 64 + 128 = 206.
constexpr uint8_t ClassOf(unsigned byte) {
  const bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_';
  const bool digitOrMark = (byte >= '0' && byte <= '9') || byte == '-' || byte == '.';
  const bool blank = byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
  const bool allowed = blank || (byte >= 0x20 && byte < 0x80);
  if (byte >= 0x80) return 0;
  uint8_t classes = 0;
  if (letter) classes |= kNameStartByte;
  if (letter || digitOrMark) classes |= kNameByte;
  if (allowed && byte != '<' && byte != '&' && byte != ']') classes |= kPlainTextByte;
  if (allowed && byte != '<' && byte != '&' && byte != '"' && byte != '\'') {
    classes |= kPlainValueByte;
  }
  if (allowed && byte != '-') classes |= kPlainCommentByte;
  if (blank) classes |= kBlankByte;
  if (allowed && byte != ']') classes |= kPlainCDataByte;
  if (allowed && byte != '?') classes |= kPlainInstructionByte;
  return classes;
}

struct ByteClassTable {
  uint8_t classes[256];
  constexpr ByteClassTable() : classes() {
    for (unsigned byte = 0; byte < 128; ++byte) classes[byte] = ClassOf(byte);
  }
};

constexpr ByteClassTable kTable;

}  // namespace

// Sixteen rows of eight fill entries 0 to 127; the language zeroes the remaining 128, which puts
// bytes of 0x80 and above in no class.
const uint8_t kXmlByteClasses[256] = {
#define ZV_ROW(n)                                                                         \
  kTable.classes[n], kTable.classes[n + 1], kTable.classes[n + 2], kTable.classes[n + 3], \
      kTable.classes[n + 4], kTable.classes[n + 5], kTable.classes[n + 6], kTable.classes[n + 7]
    ZV_ROW(0),  ZV_ROW(8),   ZV_ROW(16),  ZV_ROW(24),  ZV_ROW(32), ZV_ROW(40),
    ZV_ROW(48), ZV_ROW(56),  ZV_ROW(64),  ZV_ROW(72),  ZV_ROW(80), ZV_ROW(88),
    ZV_ROW(96), ZV_ROW(104), ZV_ROW(112), ZV_ROW(120),
#undef ZV_ROW
};

bool IsNameStartChar(uint32_t c) {
  if (c < 0x80) return c == ':' || HasByteClass(static_cast<unsigned char>(c), kNameStartByte);
  // The gaps matter: 0xD7 and 0xF7, the multiplication and division signs, are no letters.
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(uint32_t c) {
  if (c < 0x80) return c == ':' || HasByteClass(static_cast<unsigned char>(c), kNameByte);
  return IsNameStartChar(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || c == 0x203F ||
         c == 0x2040;
}

}  // namespace zvimport
