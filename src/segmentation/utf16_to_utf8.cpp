#include "segmentation/utf16_to_utf8.h"

#include <algorithm>
#include <cstdint>

#include "platform/sse2_support.h"

#if ZB_HAS_SSE2_LOOPS
#include <emmintrin.h>
#endif

namespace zb {

namespace {

// Copies the run of ASCII units at the start of |from| (at most |count|)
// into |to| as bytes; returns how many it copied.
using AsciiRunNarrower = size_t (*)(const Utf16Unit* from, size_t count, char* to);

size_t NarrowAsciiRunPlainly(const Utf16Unit* from, size_t count, char* to) {
  size_t done = 0;
  while (done < count && static_cast<uint16_t>(from[done]) < 0x80) {
    to[done] = static_cast<char>(from[done]);
    ++done;
  }
  return done;
}

#if ZB_HAS_SSE2_LOOPS
// Eight units at a time while all eight are ASCII.
ZB_SSE2_TARGET size_t NarrowAsciiRunSse2(const Utf16Unit* from, size_t count, char* to) {
  const __m128i highBits = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  size_t done = 0;
  for (; count - done >= 8; done += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done));
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, highBits), zero);
    if (_mm_movemask_epi8(ascii) != 0xFFFF) break;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + done), _mm_packus_epi16(units, units));
  }
  return done + NarrowAsciiRunPlainly(from + done, count - done, to + done);
}
#endif

AsciiRunNarrower ChooseAsciiRunNarrower() {
#if ZB_HAS_SSE2_LOOPS
  if (ProcessorRunsSse2Loops()) return NarrowAsciiRunSse2;
#endif
  return NarrowAsciiRunPlainly;
}

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

Utf16Encoding EncodeUtf16AsUtf8(const Utf16Unit* from, size_t count, char* to, size_t room) {
  static const AsciiRunNarrower narrowAsciiRun = ChooseAsciiRunNarrower();
  Utf16Encoding done{0, 0};
  while (done.units < count) {
    // Runs of ASCII, the bulk of any request document, take the short road.
    const size_t ascii = narrowAsciiRun(
        from + done.units, std::min(room - done.bytes, count - done.units), to + done.bytes);
    done.units += ascii;
    done.bytes += ascii;
    if (done.units == count || room - done.bytes < 4) break;
    const uint32_t unit = static_cast<uint16_t>(from[done.units]);
    char* const out = to + done.bytes;
    if (unit < 0x80) continue;
    if (unit < 0x800) {
      out[0] = static_cast<char>(0xC0 | (unit >> 6));
      out[1] = static_cast<char>(0x80 | (unit & 0x3F));
      done.units += 1;
      done.bytes += 2;
    } else if (IsHighSurrogate(unit)) {
      if (done.units + 1 == count) break;
      const uint32_t low = static_cast<uint16_t>(from[done.units + 1]);
      const uint32_t codePoint = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
      out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
      out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
      out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
      done.units += 2;
      done.bytes += 4;
    } else {
      out[0] = static_cast<char>(0xE0 | (unit >> 12));
      out[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (unit & 0x3F));
      done.units += 1;
      done.bytes += 3;
    }
  }
  return done;
}

}  // namespace zb
