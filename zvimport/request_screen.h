#pragma once

// What zvimport's check looks at in a piece of a request document before,
// or instead of, an XML reader: bytes that no XML document may hold or that
// the library cannot convert, the nesting of tags, and the header's
// declarations, which a reader of single pieces cannot take as written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "request_check.h"

namespace zvimport {

// A byte that the screen refuses, and what an import makes of it.
struct Flaw {
  int64_t offset;
  std::string message;
  DamageEffect effect;
};

// The first byte in [begin, end) of |data| that no XML document may hold, or
// that the library cannot convert when the document is read as UTF-8. Every
// piece goes through this before it reaches an XML reader, which need not
// cope with such bytes (one of them loops forever on a NUL).
std::optional<Flaw> Screen(const char* data, int64_t begin, int64_t end, bool utf8);

// The length of the UTF-8 sequence at |p|, of which |left| bytes are there,
// or 0 when it is not one that the library's conversion accepts (no overlong
// forms, no surrogates, nothing above U+10FFFF).
int Utf8SequenceLength(const unsigned char* p, int64_t left);

// The first flaw of nesting in |piece|, which should hold exactly one
// element (with only white space, comments and processing instructions
// around it): every start tag closed by its own end tag, in order. XML
// readers differ in what they let pass here (Wine's closes what is open
// when the text ends, and says nothing), and this much needs no reader, so
// the check does it itself, before any reader sees the piece.
std::optional<PieceDamage> CheckNesting(std::string_view piece);

// The XML declaration at |begin|, if one stands there: [begin, end) ends
// after its "?>".
struct Declaration {
  int64_t end = 0;
  std::string encoding;  // empty when it names none
  int64_t encodingOffset = 0;
};

std::optional<Declaration> FindDeclaration(const char* data, int64_t begin, int64_t end);

// The header [begin, end) of |data| as the XML reader gets it, its XML
// declaration and document type declaration blanked out: the declaration
// may name an ANSI code page that a reader of single pieces does not know,
// and the document type declaration in the product's own form has no system
// identifier, which XML requires. Blanks keep every other byte where it was.
std::string ReadableHeader(const char* data, int64_t begin, int64_t end);

}  // namespace zvimport
