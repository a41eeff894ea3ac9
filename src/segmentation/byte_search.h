#pragma once

// The searches that the chunker cuts by: the next landmark byte, the end of
// an element's name, and the next occurrence of a text, all stopping at a
// NUL, which no request document holds. Written here rather than taken from
// the C library, whose search is a plain byte loop on some of the systems
// the library runs on.

#include <cstddef>
#include <string_view>

namespace zb {

// The first byte in [begin, end) that is |byte| or NUL; |end| when none is.
using ByteOrNulFinder = const char* (*)(const char* begin, const char* end, char byte);

// How a search for a text in one span ended: with the text found (|at| just
// behind it), with the span ended (|at| is its end), or at a NUL (|at|).
struct TextSearch {
  enum Outcome { Found, SpanEnded, Nul } outcome;
  const char* at;
};

// Searches [begin, end) for |text| (never empty, no NUL in it) exactly as a
// reader of one byte at a time does: every byte is compared with the byte
// of |text| that is due, and the byte that breaks a partial match is not
// tried again as the first byte of |text|. |matched| carries the bytes of
// |text| matched at the end of one span over to the next; start with 0.
using TextFinder = TextSearch (*)(const char* begin, const char* end, std::string_view text,
                                  size_t& matched);

// The first byte in [begin, end) that ends a request element's name as the
// chunker reads it (EndsChunkedName) or is NUL; |end| when none is.
using NameEndFinder = const char* (*)(const char* begin, const char* end);

// The fastest finders that this processor runs.
ByteOrNulFinder ChooseByteOrNulFinder();
TextFinder ChooseTextFinder();
NameEndFinder ChooseNameEndFinder();

// The plain loops that every finder must agree with.
const char* FindByteOrNulPlainly(const char* begin, const char* end, char byte);
TextSearch FindTextPlainly(const char* begin, const char* end, std::string_view text,
                           size_t& matched);
const char* FindNameEndPlainly(const char* begin, const char* end);

}  // namespace zb
