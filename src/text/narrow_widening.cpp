#include "text/narrow_widening.h"

#include <cstring>

#include "platform/sse2_support.h"

#if ZB_HAS_SSE2_LOOPS
#include <emmintrin.h>
#endif

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the loops below lay bytes out little-endian"
#endif

namespace zb {

namespace {

unsigned char ByteAt(const char* p, size_t i) { return static_cast<unsigned char>(p[i]); }

void StoreUnit(char* out, size_t index, uint16_t unit) { std::memcpy(out + 2 * index, &unit, 2); }

// The bytes one character of two or three bytes at src[0, left) takes, its
// unit in |unit|; 0 when it is no such character or is not well formed.
size_t DecodeTwoOrThreeBytes(const char* src, size_t left, uint16_t& unit) {
  const unsigned lead = ByteAt(src, 0);
  if (lead >= 0xC2 && lead <= 0xDF) {
    if (left < 2) return 0;
    const unsigned second = ByteAt(src, 1);
    if ((second & 0xC0u) != 0x80u) return 0;
    unit = static_cast<uint16_t>(((lead & 0x1Fu) << 6) | (second & 0x3Fu));
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3) return 0;
    const unsigned second = ByteAt(src, 1);
    const unsigned third = ByteAt(src, 2);
    // After E0 no overlong form, after ED no surrogate.
    const unsigned lowest = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned highest = lead == 0xED ? 0x9F : 0xBF;
    if (second < lowest || second > highest || (third & 0xC0u) != 0x80u) return 0;
    unit =
        static_cast<uint16_t>(((lead & 0x0Fu) << 12) | ((second & 0x3Fu) << 6) | (third & 0x3Fu));
    return 3;
  }
  return 0;
}

// The bytes of the well-formed character of four bytes at src[0, left);
// 0 when there is none.
size_t FourByteCharacterLength(const char* src, size_t left) {
  const unsigned lead = ByteAt(src, 0);
  if (lead < 0xF0 || lead > 0xF4 || left < 4) return 0;
  const unsigned second = ByteAt(src, 1);
  // After F0 no overlong form, after F4 nothing beyond U+10FFFF.
  const unsigned lowest = lead == 0xF0 ? 0x90 : 0x80;
  const unsigned highest = lead == 0xF4 ? 0x8F : 0xBF;
  if (second < lowest || second > highest) return 0;
  if ((ByteAt(src, 2) & 0xC0u) != 0x80u || (ByteAt(src, 3) & 0xC0u) != 0x80u) return 0;
  return 4;
}

// The tails of the loops, byte by byte.

// The bytes of the well-formed character above ASCII at src[0, left); 0
// when the bytes there are no such character.
size_t WellFormedCharacterLength(const char* src, size_t left) {
  uint16_t unit = 0;
  const size_t length = DecodeTwoOrThreeBytes(src, left, unit);
  return length != 0 ? length : FourByteCharacterLength(src, left);
}

size_t CTextLengthFrom(const char* data, size_t size, size_t i) {
  while (i < size && data[i] != '\0') ++i;
  return i;
}

Utf8Measure MeasureUtf8From(const char* data, size_t size, size_t i, size_t units) {
  for (; i < size && data[i] != '\0'; ++i) {
    const unsigned char byte = ByteAt(data, i);
    if ((byte & 0xC0u) != 0x80u) ++units;
    if (byte >= 0xF0u) ++units;
  }
  return {i, units};
}

size_t WidenThroughTableFrom(const char* src, size_t size, const uint16_t* table, char* out,
                             size_t i) {
  for (; i < size && src[i] != '\0'; ++i) StoreUnit(out, i, table[ByteAt(src, i)]);
  return i;
}

// One character, ASCII or of two or three bytes; false where WidenUtf8 stops.
bool WidenOneCharacter(const char* src, size_t size, char* out, size_t room, Utf8Widening& at) {
  if (at.units >= room) return false;
  const unsigned char byte = ByteAt(src, at.bytes);
  if (byte < 0x80) {
    StoreUnit(out, at.units++, byte);
    ++at.bytes;
    return true;
  }
  uint16_t unit = 0;
  const size_t taken = DecodeTwoOrThreeBytes(src + at.bytes, size - at.bytes, unit);
  if (taken == 0) return false;
  StoreUnit(out, at.units++, unit);
  at.bytes += taken;
  return true;
}

// Over 32-bit words.

uint32_t LoadWord(const char* p) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  return word;
}

// The high bit of each byte of |word| set where the byte is 0.
uint32_t ZeroBytes(uint32_t word) { return (word - 0x01010101u) & ~word & 0x80808080u; }

// How many bytes of |bits|, which holds high bits only, have it set.
size_t HighBitCount(uint32_t bits) { return ((bits >> 7) * 0x01010101u) >> 24; }

// The units of four ASCII bytes.
void StoreAsciiWord(char* out, size_t index, uint32_t word) {
  const uint32_t units[2] = {(word & 0xFFu) | ((word & 0xFF00u) << 8),
                             ((word >> 16) & 0xFFu) | ((word >> 8) & 0xFF0000u)};
  std::memcpy(out + 2 * index, units, sizeof units);
}

size_t CTextLengthWords(const char* data, size_t size) {
  size_t i = 0;
  while (i + 4 <= size && ZeroBytes(LoadWord(data + i)) == 0) i += 4;
  return CTextLengthFrom(data, size, i);
}

Utf8Measure MeasureUtf8Words(const char* data, size_t size) {
  size_t i = 0;
  size_t units = 0;
  for (; i + 4 <= size; i += 4) {
    const uint32_t word = LoadWord(data + i);
    if (ZeroBytes(word) != 0) break;
    // Each byte's bits 6, 5 and 4 moved up to its bit 7; what crosses into
    // the byte above lands below the mask.
    const uint32_t bit6 = word << 1;
    const uint32_t continuations = word & ~bit6 & 0x80808080u;
    const uint32_t fourByteLeads = word & bit6 & (word << 2) & (word << 3) & 0x80808080u;
    units += 4 - HighBitCount(continuations) + HighBitCount(fourByteLeads);
  }
  return MeasureUtf8From(data, size, i, units);
}

size_t WidenThroughAsciiTableWords(const char* src, size_t size, const uint16_t* table, void* dst) {
  char* const out = static_cast<char*>(dst);
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    const uint32_t word = LoadWord(src + i);
    if (ZeroBytes(word) != 0) break;
    if ((word & 0x80808080u) == 0) {
      StoreAsciiWord(out, i, word);
    } else {
      WidenThroughTableFrom(src, i + 4, table, out, i);
    }
  }
  return WidenThroughTableFrom(src, size, table, out, i);
}

Utf8Widening WidenUtf8Words(const char* src, size_t size, void* dst, size_t room) {
  char* const out = static_cast<char*>(dst);
  Utf8Widening at{0, 0};
  while (at.bytes < size) {
    if (at.bytes + 4 <= size && at.units + 4 <= room) {
      const uint32_t word = LoadWord(src + at.bytes);
      if ((word & 0x80808080u) == 0) {
        StoreAsciiWord(out, at.units, word);
        at.bytes += 4;
        at.units += 4;
        continue;
      }
    }
    if (!WidenOneCharacter(src, size, out, room, at)) break;
  }
  return at;
}

size_t FindInvalidUtf8Words(const char* data, size_t size) {
  size_t i = 0;
  while (true) {
    while (i + 4 <= size && (LoadWord(data + i) & 0x80808080u) == 0) i += 4;
    if (i >= size) return size;
    if (ByteAt(data, i) < 0x80) {
      ++i;
      continue;
    }
    const size_t length = WellFormedCharacterLength(data + i, size - i);
    if (length == 0) return i;
    i += length;
  }
}

constexpr WideningLoops kWordLoops = {CTextLengthWords, MeasureUtf8Words,
                                      WidenThroughAsciiTableWords, WidenUtf8Words,
                                      FindInvalidUtf8Words};

#if ZB_HAS_SSE2_LOOPS

ZB_SSE2_TARGET __m128i LoadBlock(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The 16 units of |block|'s bytes, each widened as it is.
ZB_SSE2_TARGET void StoreWidenedBlock(char* out, size_t index, __m128i block) {
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * index), _mm_unpacklo_epi8(block, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * index + 16),
                   _mm_unpackhi_epi8(block, zero));
}

ZB_SSE2_TARGET size_t CTextLengthSse2(const char* data, size_t size) {
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const int zeros = _mm_movemask_epi8(_mm_cmpeq_epi8(LoadBlock(data + i), zero));
    if (zeros != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(zeros)));
  }
  return CTextLengthFrom(data, size, i);
}

// Sums the 16 byte counters of |counts|.
ZB_SSE2_TARGET size_t SumOfBytes(__m128i counts) {
  const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
  return static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}

ZB_SSE2_TARGET Utf8Measure MeasureUtf8Sse2(const char* data, size_t size) {
  const __m128i zero = _mm_setzero_si128();
  // As signed bytes, continuation bytes (0x80 to 0xBF) lie below -64, and
  // the leads of four bytes and beyond (0xF0 to 0xFF) above -17 and below 0.
  const __m128i continuationLimit = _mm_set1_epi8(-64);
  const __m128i fourByteLimit = _mm_set1_epi8(-17);
  size_t i = 0;
  size_t units = 0;
  // Byte counters, emptied before they can overflow; a comparison's match is
  // -1, so subtracting it counts.
  __m128i continuations = zero;
  __m128i fourByteLeads = zero;
  int blocksCounted = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i block = LoadBlock(data + i);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)) != 0) break;
    continuations = _mm_sub_epi8(continuations, _mm_cmpgt_epi8(continuationLimit, block));
    fourByteLeads = _mm_sub_epi8(fourByteLeads, _mm_and_si128(_mm_cmpgt_epi8(block, fourByteLimit),
                                                              _mm_cmpgt_epi8(zero, block)));
    units += 16;
    if (++blocksCounted == 255) {
      units = units - SumOfBytes(continuations) + SumOfBytes(fourByteLeads);
      continuations = zero;
      fourByteLeads = zero;
      blocksCounted = 0;
    }
  }
  units = units - SumOfBytes(continuations) + SumOfBytes(fourByteLeads);
  return MeasureUtf8From(data, size, i, units);
}

ZB_SSE2_TARGET size_t WidenThroughAsciiTableSse2(const char* src, size_t size,
                                                 const uint16_t* table, void* dst) {
  char* const out = static_cast<char*>(dst);
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i block = LoadBlock(src + i);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)) != 0) break;
    StoreWidenedBlock(out, i, block);
    // Then the few bytes above 0x7F again, through the table.
    for (unsigned high = static_cast<unsigned>(_mm_movemask_epi8(block)); high != 0;
         high &= high - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(high));
      StoreUnit(out, at, table[ByteAt(src, at)]);
    }
  }
  return WidenThroughTableFrom(src, size, table, out, i);
}

ZB_SSE2_TARGET Utf8Widening WidenUtf8Sse2(const char* src, size_t size, void* dst, size_t room) {
  char* const out = static_cast<char*>(dst);
  Utf8Widening at{0, 0};
  while (at.bytes < size) {
    if (at.bytes + 16 <= size && at.units + 16 <= room) {
      const __m128i block = LoadBlock(src + at.bytes);
      // All 16 are written; only the ASCII in front counts.
      StoreWidenedBlock(out, at.units, block);
      const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(block));
      const size_t ascii = high == 0 ? 16 : static_cast<size_t>(__builtin_ctz(high));
      at.bytes += ascii;
      at.units += ascii;
      if (ascii == 16) continue;
    }
    if (!WidenOneCharacter(src, size, out, room, at)) break;
  }
  return at;
}

ZB_SSE2_TARGET size_t FindInvalidUtf8Sse2(const char* data, size_t size) {
  size_t i = 0;
  while (true) {
    while (i + 16 <= size && _mm_movemask_epi8(LoadBlock(data + i)) == 0) i += 16;
    if (i >= size) return size;
    if (ByteAt(data, i) < 0x80) {
      ++i;
      continue;
    }
    const size_t length = WellFormedCharacterLength(data + i, size - i);
    if (length == 0) return i;
    i += length;
  }
}

constexpr WideningLoops kSse2Loops = {CTextLengthSse2, MeasureUtf8Sse2, WidenThroughAsciiTableSse2,
                                      WidenUtf8Sse2, FindInvalidUtf8Sse2};

#endif  // ZB_HAS_SSE2_LOOPS

const WideningLoops& ChosenLoops() {
  static const WideningLoops& chosen =
      Sse2WideningLoops() ? *Sse2WideningLoops() : WordWideningLoops();
  return chosen;
}

}  // namespace

const WideningLoops& WordWideningLoops() { return kWordLoops; }

const WideningLoops* Sse2WideningLoops() {
#if ZB_HAS_SSE2_LOOPS
  return ProcessorRunsSse2Loops() ? &kSse2Loops : nullptr;
#else
  return nullptr;
#endif
}

size_t CTextLength(const char* data, size_t size) { return ChosenLoops().cTextLength(data, size); }

Utf8Measure MeasureUtf8(const char* data, size_t size) {
  return ChosenLoops().measureUtf8(data, size);
}

size_t WidenThroughAsciiTable(const char* src, size_t size, const uint16_t* table, void* dst) {
  return ChosenLoops().widenThroughAsciiTable(src, size, table, dst);
}

Utf8Widening WidenUtf8(const char* src, size_t size, void* dst, size_t room) {
  return ChosenLoops().widenUtf8(src, size, dst, room);
}

size_t FindInvalidUtf8(const char* data, size_t size) {
  return ChosenLoops().findInvalidUtf8(data, size);
}

}  // namespace zb
