#pragma once

// What zvimport's check looks at in a piece of a request document before it
// reads the piece as XML: bytes that no XML document may hold or that the
// library cannot convert, and the encoding that the header declares.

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
// piece goes through this before it is read as XML, so that such a byte is
// named with what an import makes of it.
std::optional<Flaw> Screen(const char* data, int64_t begin, int64_t end, bool utf8);

// The length of the UTF-8 sequence at |p|, of which |left| bytes are there,
// or 0 when it is not one that the library's conversion accepts (no overlong
// forms, no surrogates, nothing above U+10FFFF).
int Utf8SequenceLength(const unsigned char* p, int64_t left);

// The XML declaration at |begin|, if one stands there: [begin, end) ends
// after its "?>".
struct Declaration {
  int64_t end = 0;
  std::string encoding;  // empty when it names none
  int64_t encodingOffset = 0;
};

std::optional<Declaration> FindDeclaration(const char* data, int64_t begin, int64_t end);

}  // namespace zvimport
