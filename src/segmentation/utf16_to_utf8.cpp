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

// Measures blocks of units from the start of |from| (at most |count|) while
// their UTF-8 surely fits in |bytes|, ending at a character's edge; the
// character loop measures the rest.
using BlockMeasurer = Utf16Encoding (*)(const Utf16Unit* from, size_t count, size_t bytes);

Utf16Encoding MeasureNoBlocks(const Utf16Unit*, size_t, size_t) { return Utf16Encoding{0, 0}; }

#if ZB_HAS_SSE2_LOOPS
// Eight units at a time: one byte each, one more from 0x80 on, one more
// from 0x800 on, one less for each half of a surrogate pair (whose four
// bytes are two a half), so eight units make at most 24 bytes.
ZB_SSE2_TARGET Utf16Encoding MeasureBlocksSse2(const Utf16Unit* from, size_t count, size_t bytes) {
  const __m128i aboveAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i aboveTwoBytes = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i surrogates = _mm_set1_epi16(static_cast<short>(0xD800));
  const __m128i zero = _mm_setzero_si128();
  Utf16Encoding done{0, 0};
  while (count - done.units >= 8 && bytes - done.bytes >= 24) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done.units));
    // Two mask bits a unit.
    const auto ascii = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, aboveAscii), zero)));
    if (ascii == 0xFFFF) {
      done.units += 8;
      done.bytes += 8;
      continue;
    }
    const __m128i top = _mm_and_si128(units, aboveTwoBytes);
    const auto belowTwoBytes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(top, zero)));
    const auto halves = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(top, surrogates)));
    size_t blockUnits = 8;
    size_t blockBytes = 8 + (16 - static_cast<size_t>(__builtin_popcount(ascii))) / 2 +
                        (16 - static_cast<size_t>(__builtin_popcount(belowTwoBytes))) / 2 -
                        static_cast<size_t>(__builtin_popcount(halves)) / 2;
    // A pair cut by the block's end is left to the next block whole.
    if (IsHighSurrogate(static_cast<uint16_t>(from[done.units + 7]))) {
      blockUnits -= 1;
      blockBytes -= 2;
    }
    done.units += blockUnits;
    done.bytes += blockBytes;
  }
  return done;
}
#endif

BlockMeasurer ChooseBlockMeasurer() {
#if ZB_HAS_SSE2_LOOPS
  if (ProcessorRunsSse2Loops()) return MeasureBlocksSse2;
#endif
  return MeasureNoBlocks;
}

}  // namespace

Utf16Encoding MeasureUtf16AsUtf8(const Utf16Unit* from, size_t count, size_t bytes) {
  static const BlockMeasurer measureBlocks = ChooseBlockMeasurer();
  Utf16Encoding done = measureBlocks(from, count, bytes);
  while (done.units < count) {
    const uint32_t unit = static_cast<uint16_t>(from[done.units]);
    size_t units = 1;
    size_t size = 3;
    if (unit < 0x80) {
      size = 1;
    } else if (unit < 0x800) {
      size = 2;
    } else if (IsHighSurrogate(unit)) {
      if (done.units + 1 == count) break;
      units = 2;
      size = 4;
    }
    if (bytes - done.bytes < size) break;
    done.units += units;
    done.bytes += size;
  }
  return done;
}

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
