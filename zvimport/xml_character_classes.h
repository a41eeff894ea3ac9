#pragma once

// The characters of XML 1.0 (fifth edition): which may stand in a document
// at all, which may begin a name and which may continue one. One table
// answers for every byte, so that the checker's loops over ASCII test one
// bit per byte, with no test of their own for bytes of 0x80 and above.

#include <cstdint>

namespace zvimport {

enum XmlByteClass : uint8_t {
  // May begin a name; ':' is left out, since a namespace-aware reading
  // treats it apart.
  kNameStartByte = 1,
  // May continue a name (':' left out as above).
  kNameByte = 2,
  // Needs no second look in text: every character but "<", "&", "]", the
  // control characters that XML forbids, and bytes of 0x80 and above.
  kPlainTextByte = 4,
  // Needs no second look in an attribute value: as text, less both quotes,
  // and with "]" allowed.
  kPlainValueByte = 8,
  // Needs no second look in a comment: as text, with "<", "&" and "]"
  // allowed and "-" left out.
  kPlainCommentByte = 16,
  // Space, tab, line feed, carriage return.
  kBlankByte = 32,
  // Needs no second look in a CDATA section: as text, with "<" and "&"
  // allowed.
  kPlainCDataByte = 64,
  // Needs no second look in a processing instruction: as a comment's, with
  // "-" allowed and "?" left out.
  kPlainInstructionByte = 128,
};

// Every byte, those of 0x80 and above in no class.
extern const uint8_t kXmlByteClasses[256];

inline bool HasByteClass(unsigned char byte, uint8_t classes) {
  return (kXmlByteClasses[byte] & classes) != 0;
}

// Whether XML allows the character anywhere in a document.
inline bool IsXmlChar(uint32_t c) {
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  if (c <= 0xD7FF) return true;
  if (c < 0xE000) return false;
  if (c <= 0xFFFD) return true;
  return c >= 0x10000 && c <= 0x10FFFF;
}

// NameStartChar, with ':' included.
bool IsNameStartChar(uint32_t c);
// NameChar, with ':' included.
bool IsNameChar(uint32_t c);

}  // namespace zvimport
