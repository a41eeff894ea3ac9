/*
 * Finds the first byte in a range that needs a closer look, for scanning loops that skip plain
 * text. FindNotablePlainByte picks the sixteen-byte SSE2 loop when the build has it and the
 * processor can run it, and else tests byte by byte; the SSE2 loop hands its last few bytes to the
 * bytewise one. Both return the end when nothing is found.
 */
#include "xml_plain_bytes.h"

#include "platform/sse2_support.h"

#if ZB_HAS_SSE2_LOOPS
#include <emmintrin.h>
#endif

namespace zvimport {

namespace {

bool IsNotable(unsigned char byte, unsigned char a, unsigned char b, unsigned char c) {
  if (byte < 0x20) return byte != '\t' && byte != '\n' && byte != '\r';
  return byte >= 0x80 || byte == a || byte == b || byte == c;
}

const unsigned char* FindBytewise(const unsigned char* p, const unsigned char* end, unsigned char a,
                                  unsigned char b, unsigned char c) {
  while (p < end && !IsNotable(*p, a, b, c)) ++p;
  return p;
}

#if ZB_HAS_SSE2_LOOPS
ZB_SSE2_TARGET const unsigned char* FindBySse2(const unsigned char* p, const unsigned char* end,
                                               unsigned char a, unsigned char b, unsigned char c) {
  const __m128i first = _mm_set1_epi8(static_cast<char>(a));
  const __m128i second = _mm_set1_epi8(static_cast<char>(b));
  const __m128i third = _mm_set1_epi8(static_cast<char>(c));
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  // A load reads sixteen bytes, so the loop stops while fewer are left and no byte past the end is
  // touched.
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Compared as signed, bytes of 0x80 and above fall below the space too.
    const __m128i low = _mm_cmplt_epi8(bytes, space);
    const __m128i blank = _mm_or_si128(
        _mm_cmpeq_epi8(bytes, tab),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeed), _mm_cmpeq_epi8(bytes, carriageReturn)));
    const __m128i named =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, first),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, second), _mm_cmpeq_epi8(bytes, third)));
    // Takes tab, line feed and carriage return back out of the low bytes and adds the named ones.
    // Bit i of the mask stands for byte i, so a mask of 0x0120 gives p + 5.
    const int mask = _mm_movemask_epi8(_mm_or_si128(named, _mm_andnot_si128(blank, low)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
  return FindBytewise(p, end, a, b, c);
}
#endif

}  // namespace

const unsigned char* FindNotablePlainByte(const unsigned char* p, const unsigned char* end,
                                          unsigned char a, unsigned char b, unsigned char c) {
#if ZB_HAS_SSE2_LOOPS
  if (zb::ProcessorRunsSse2Loops()) return FindBySse2(p, end, a, b, c);
#endif
  return FindBytewise(p, end, a, b, c);
}

}  // namespace zvimport
