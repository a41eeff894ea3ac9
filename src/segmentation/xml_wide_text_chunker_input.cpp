#include "segmentation/xml_wide_text_chunker_input.h"

#include <algorithm>

#include "platform/failures.h"

namespace zb {

namespace {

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
