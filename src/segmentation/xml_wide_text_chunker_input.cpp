#include "segmentation/xml_wide_text_chunker_input.h"

#include <algorithm>

#include "platform/failures.h"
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
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

struct Measure {
  size_t units;
  int64_t utf8Bytes;
};

// One pass before anything is read, so that a text the product could not
// be given whole is refused before any of it reaches the product.
Measure MeasureText(const Utf16Unit* text) {
  Measure measure{0, 0};
  if (text == nullptr) return measure;
  const Utf16Unit* at = text;
  for (;; ++at) {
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
    : XmlWindowedChunkerInput(0),
      text_(text),
      windowBytes_(std::max<size_t>(windowBytes, 1)),
      narrowAsciiRun_(ChooseAsciiRunNarrower()) {
  const Measure measure = MeasureText(text);
  length_ = measure.units;
  SetSize(measure.utf8Bytes);
  // No larger than the text needs, so that a short text costs a small window;
  // and whole windows, so that their edges fall where a buffer's would.
  const auto needed = static_cast<uint64_t>(std::max<int64_t>(measure.utf8Bytes, 4));
  if (windowBytes_ >= needed) {
    capacity_ = static_cast<size_t>(needed);
  } else {
    capacity_ =
        (std::max<size_t>(windowBytes_, 4) + windowBytes_ - 1) / windowBytes_ * windowBytes_;
  }
  buffer_.reset(new char[capacity_]);
}

void XmlWideTextChunkerInput::ConvertMore() {
  char* const out = buffer_.get();
  size_t filled = 0;
  bufferOffset_ = converted_;
  while (nextUnit_ < length_) {
    // Runs of ASCII, the bulk of any request document, take the short road.
    const size_t ascii = narrowAsciiRun_(
        text_ + nextUnit_, std::min(capacity_ - filled, length_ - nextUnit_), out + filled);
    filled += ascii;
    nextUnit_ += ascii;
    if (nextUnit_ == length_ || capacity_ - filled < 4) break;
    const uint32_t unit = static_cast<uint16_t>(text_[nextUnit_]);
    if (unit < 0x80) continue;
    if (unit < 0x800) {
      out[filled++] = static_cast<char>(0xC0 | (unit >> 6));
      out[filled++] = static_cast<char>(0x80 | (unit & 0x3F));
      nextUnit_ += 1;
    } else if (IsHighSurrogate(unit)) {
      // The measure proved that a low surrogate follows.
      const uint32_t low = static_cast<uint16_t>(text_[nextUnit_ + 1]);
      const uint32_t codePoint = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      out[filled++] = static_cast<char>(0xF0 | (codePoint >> 18));
      out[filled++] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
      out[filled++] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
      out[filled++] = static_cast<char>(0x80 | (codePoint & 0x3F));
      nextUnit_ += 2;
    } else {
      out[filled++] = static_cast<char>(0xE0 | (unit >> 12));
      out[filled++] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      out[filled++] = static_cast<char>(0x80 | (unit & 0x3F));
      nextUnit_ += 1;
    }
  }
  bufferLength_ = filled;
  converted_ += static_cast<int64_t>(filled);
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
