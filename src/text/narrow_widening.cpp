#include "text/narrow_widening.h"

#include <cstdint>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define ZB_SSE2_LOOPS 1
// Compiled for SSE2 whatever the build targets, and run only where the
// processor has it.
#define ZB_SSE2_FUNCTION __attribute__((target("sse2")))
#endif

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the loops below lay bytes out little-endian"
#endif

namespace zb {

namespace {

// The tails of all loops, byte by byte.

size_t CTextLengthFrom(const char* data, size_t size, size_t i) {
  while (i < size && data[i] != '\0') ++i;
  return i;
}

Utf8Measure MeasureUtf8From(const char* data, size_t size, size_t i, size_t units) {
  for (; i < size && data[i] != '\0'; ++i) {
    const unsigned char byte = static_cast<unsigned char>(data[i]);
    if ((byte & 0xC0u) != 0x80u) ++units;
    if (byte >= 0xF0u) ++units;
  }
  return {i, units};
}

size_t WidenAsciiRunFrom(const char* src, size_t size, void* dst, size_t i) {
  char* const out = static_cast<char*>(dst);
  for (; i < size; ++i) {
    const unsigned char byte = static_cast<unsigned char>(src[i]);
    if (byte >= 0x80) break;
    const uint16_t unit = byte;
    std::memcpy(out + 2 * i, &unit, 2);
  }
  return i;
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

size_t WidenAsciiRunWords(const char* src, size_t size, void* dst) {
  char* const out = static_cast<char*>(dst);
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const uint32_t low = LoadWord(src + i);
    const uint32_t high = LoadWord(src + i + 4);
    if (((low | high) & 0x80808080u) != 0) break;
    const uint32_t units[4] = {
        (low & 0xFFu) | ((low & 0xFF00u) << 8),
        ((low >> 16) & 0xFFu) | ((low >> 8) & 0xFF0000u),
        (high & 0xFFu) | ((high & 0xFF00u) << 8),
        ((high >> 16) & 0xFFu) | ((high >> 8) & 0xFF0000u),
    };
    std::memcpy(out + 2 * i, units, sizeof units);
  }
  return WidenAsciiRunFrom(src, size, dst, i);
}

constexpr WideningLoops kWordLoops = {CTextLengthWords, MeasureUtf8Words, WidenAsciiRunWords};

#if defined(ZB_SSE2_LOOPS)

ZB_SSE2_FUNCTION __m128i LoadBlock(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

ZB_SSE2_FUNCTION size_t CTextLengthSse2(const char* data, size_t size) {
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const int zeros = _mm_movemask_epi8(_mm_cmpeq_epi8(LoadBlock(data + i), zero));
    if (zeros != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(zeros)));
  }
  return CTextLengthFrom(data, size, i);
}

// Sums the 16 byte counters of |counts|.
ZB_SSE2_FUNCTION size_t SumOfBytes(__m128i counts) {
  const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
  return static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}

ZB_SSE2_FUNCTION Utf8Measure MeasureUtf8Sse2(const char* data, size_t size) {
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

ZB_SSE2_FUNCTION size_t WidenAsciiRunSse2(const char* src, size_t size, void* dst) {
  char* const out = static_cast<char*>(dst);
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i block = LoadBlock(src + i);
    if (_mm_movemask_epi8(block) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(block, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), _mm_unpackhi_epi8(block, zero));
  }
  return WidenAsciiRunFrom(src, size, dst, i);
}

constexpr WideningLoops kSse2Loops = {CTextLengthSse2, MeasureUtf8Sse2, WidenAsciiRunSse2};

bool ProcessorHasSse2() {
#if defined(__SSE2__)
  return true;
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
#endif
}

#endif  // ZB_SSE2_LOOPS

const WideningLoops& ChosenLoops() {
  static const WideningLoops& chosen =
      Sse2WideningLoops() ? *Sse2WideningLoops() : WordWideningLoops();
  return chosen;
}

}  // namespace

const WideningLoops& WordWideningLoops() { return kWordLoops; }

const WideningLoops* Sse2WideningLoops() {
#if defined(ZB_SSE2_LOOPS)
  static const bool available = ProcessorHasSse2();
  return available ? &kSse2Loops : nullptr;
#else
  return nullptr;
#endif
}

size_t CTextLength(const char* data, size_t size) { return ChosenLoops().cTextLength(data, size); }

Utf8Measure MeasureUtf8(const char* data, size_t size) {
  return ChosenLoops().measureUtf8(data, size);
}

size_t WidenAsciiRun(const char* src, size_t size, void* dst) {
  return ChosenLoops().widenAsciiRun(src, size, dst);
}

}  // namespace zb
