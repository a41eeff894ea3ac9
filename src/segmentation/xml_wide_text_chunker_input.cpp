#include "segmentation/xml_wide_text_chunker_input.h"

#include <algorithm>
#include <cstdint>

#include "platform/failures.h"
#include "platform/sse2_support.h"

#if ZB_HAS_SSE2_LOOPS
#include <emmintrin.h>
#endif

namespace zb {

namespace {

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

struct Measure {
  size_t units;
  int64_t utf8Bytes;
};

// Steps over the blocks of eight units from |at|, which stands at a 16-byte
// edge, that hold neither a NUL nor half of a surrogate pair, and adds their
// UTF-8 bytes to |bytes|: the unit loop takes the block that holds either.
using PlainBlockSkipper = const Utf16Unit* (*)(const Utf16Unit* at, int64_t& bytes);

#if ZB_HAS_SSE2_LOOPS
// An aligned block never reaches into another page, so reading the units of
// the block behind the NUL reads nothing the text's page does not hold; the
// address checker of the native build is not told of those reads.
ZB_SSE2_TARGET __attribute__((no_sanitize_address)) const Utf16Unit* SkipPlainBlocksSse2(
    const Utf16Unit* at, int64_t& bytes) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i aboveAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i aboveTwoBytes = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i surrogates = _mm_set1_epi16(static_cast<short>(0xD800));
  for (;; at += 8) {
    const __m128i units = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i top = _mm_and_si128(units, aboveTwoBytes);
    if (_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi16(units, zero), _mm_cmpeq_epi16(top, surrogates))) != 0) {
      return at;
    }
    // Two mask bits a unit: one byte each, one more from 0x80 on, one more
    // from 0x800 on.
    const auto ascii = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, aboveAscii), zero)));
    const auto belowTwoBytes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(top, zero)));
    bytes +=
        8 + (16 - __builtin_popcount(ascii)) / 2 + (16 - __builtin_popcount(belowTwoBytes)) / 2;
  }
}
#endif

PlainBlockSkipper ChoosePlainBlockSkipper() {
#if ZB_HAS_SSE2_LOOPS
  if (ProcessorRunsSse2Loops()) return SkipPlainBlocksSse2;
#endif
  return nullptr;
}

// One pass before anything is read, so that a text the product could not
// be given whole is refused before any of it reaches the product.
Measure MeasureText(const Utf16Unit* text) {
  static const PlainBlockSkipper skipPlainBlocks = ChoosePlainBlockSkipper();
  Measure measure{0, 0};
  if (text == nullptr) return measure;
  const Utf16Unit* at = text;
  for (;; ++at) {
    if (skipPlainBlocks != nullptr && reinterpret_cast<uintptr_t>(at) % 16 == 0) {
      at = skipPlainBlocks(at, measure.utf8Bytes);
    }
    const uint32_t unit = static_cast<uint16_t>(*at);
    if (unit < 0x80) {
      if (unit == 0) break;
      measure.utf8Bytes += 1;
    } else if (unit < 0x800) {
      measure.utf8Bytes += 2;
    } else if (IsHighSurrogate(unit)) {
      if (!IsLowSurrogate(static_cast<uint16_t>(at[1]))) {
        throw NarrowFailure{"Internal error: The request text is not valid UTF-16."};
      }
      ++at;
      measure.utf8Bytes += 4;
    } else if (IsLowSurrogate(unit)) {
      throw NarrowFailure{"Internal error: The request text is not valid UTF-16."};
    } else {
      measure.utf8Bytes += 3;
    }
  }
  measure.units = static_cast<size_t>(at - text);
  return measure;
}

}  // namespace

XmlWideTextChunkerInput::XmlWideTextChunkerInput(const Utf16Unit* text, size_t windowBytes)
    : XmlWindowedChunkerInput(0), text_(text), windowBytes_(std::max<size_t>(windowBytes, 1)) {
  const Measure measure = MeasureText(text);
  length_ = measure.units;
  SetSize(measure.utf8Bytes);
  capacity_ = ConversionBufferBytes(measure.utf8Bytes, windowBytes_);
  buffer_.reset(new char[capacity_]);
}

void XmlWideTextChunkerInput::ConvertMore() {
  bufferOffset_ = converted_;
  // The measure proved the text valid, so no character is left half read.
  const Utf16Encoding done =
      EncodeUtf16AsUtf8(text_ + nextUnit_, length_ - nextUnit_, buffer_.get(), capacity_);
  nextUnit_ += done.units;
  bufferLength_ = done.bytes;
  converted_ += static_cast<int64_t>(done.bytes);
}

std::string_view XmlWideTextChunkerInput::FillWindow(int64_t offset) {
  const bool inBuffer =
      offset >= bufferOffset_ && offset - bufferOffset_ < static_cast<int64_t>(bufferLength_);
  if (!inBuffer) {
    // Reading goes front to back; only a skip lands elsewhere, and a skip
    // back starts over.
    if (offset < converted_) {
      nextUnit_ = 0;
      converted_ = 0;
      bufferOffset_ = 0;
      bufferLength_ = 0;
    }
    do {
      ConvertMore();
    } while (converted_ <= offset && nextUnit_ < length_);
  }
  const auto from = static_cast<size_t>(offset - bufferOffset_);
  const size_t toWindowEdge =
      windowBytes_ - static_cast<size_t>(static_cast<uint64_t>(offset) % windowBytes_);
  return std::string_view(buffer_.get() + from, std::min(toWindowEdge, bufferLength_ - from));
}

}  // namespace zb
