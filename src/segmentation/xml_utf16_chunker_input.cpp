/*
 * Turns a UTF-16 byte source into a UTF-8 one. The constructor reads the whole input once to prove
 * it valid and count its UTF-8 bytes, then goes back to the start. After that each window request
 * is answered from a buffer, which is refilled from a fixed block of units when the wanted offset
 * lies outside it. Both passes share the unit block and its cursors, so the second can begin only
 * after a restart.
 */
#include "segmentation/xml_utf16_chunker_input.h"

#include <algorithm>
#include <cstring>

#include "platform/failures.h"

namespace zb {

namespace {

constexpr char kNotUtf16[] =
    "Internal error: The xml file is not valid UTF-16.  Perhaps the file is incomplete or "
    "corrupt.";

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// The start position is taken before measuring moves the source on. The window size is raised to
// at least 1 because it later serves as a divisor.
XmlUtf16ChunkerInput::XmlUtf16ChunkerInput(XmlWindowedChunkerInput& bytes, bool bigEndian,
                                           size_t windowBytes)
    : XmlWindowedChunkerInput(0),
      bytes_(bytes),
      bigEndian_(bigEndian),
      start_(bytes.GetPosition()),
      windowBytes_(std::max<size_t>(windowBytes, 1)),
      units_(new Utf16Unit[kUnits]) {
  const int64_t size = Measure();
  SetSize(size);
  capacity_ = ConversionBufferBytes(size, windowBytes_);
  buffer_.reset(new char[capacity_]);
  Restart();
}

void XmlUtf16ChunkerInput::Restart() {
  bytes_.Rewind();
  // Rewinding goes to the very front of the byte source, so whatever stood before the first unit
  // has to be skipped again.
  bytes_.Skip(start_);
  unitsBegin_ = unitsEnd_ = 0;
  oddByte_ = false;
  bytesEnded_ = false;
  converted_ = 0;
  bufferOffset_ = 0;
  bufferLength_ = 0;
}

bool XmlUtf16ChunkerInput::ReadUnits() {
  // Bytes are written into the units as they come; a unit whose second byte
  // has not come yet waits at |unitsEnd_|.
  auto* const out = reinterpret_cast<unsigned char*>(units_.get());
  const size_t kept = unitsEnd_ - unitsBegin_;
  // A waiting odd byte moves along with the kept units, so the next byte read lands right behind
  // it and completes the unit.
  std::memmove(out, out + unitsBegin_ * 2, kept * 2 + (oddByte_ ? 1 : 0));
  unitsBegin_ = 0;
  unitsEnd_ = kept;
  size_t filled = unitsEnd_ * 2 + (oddByte_ ? 1 : 0);
  while (!bytesEnded_ && filled < kUnits * 2) {
    const std::string_view span = bytes_.ReadSpan();
    if (span.empty()) {
      bytesEnded_ = true;
      break;
    }
    const size_t taken = std::min(span.size(), kUnits * 2 - filled);
    std::memcpy(out + filled, span.data(), taken);
    // Bytes that do not fit go back to the source, or the next read would miss them.
    bytes_.UnreadSpan(span.size() - taken);
    filled += taken;
  }
  const size_t whole = filled / 2;
  // Kept units are already in native order, so assembly starts behind them; a second round could
  // swap their bytes again. With 5 bytes filled, units 0 and 1 are whole and byte 4 waits.
  for (size_t i = unitsEnd_; i < whole; ++i) {
    const unsigned first = out[2 * i];
    const unsigned second = out[2 * i + 1];
    units_[i] = static_cast<Utf16Unit>(bigEndian_ ? (first << 8) | second : (second << 8) | first);
  }
  unitsEnd_ = whole;
  oddByte_ = filled % 2 != 0;
  return unitsEnd_ != 0;
}

int64_t XmlUtf16ChunkerInput::Measure() {
  int64_t utf8Bytes = 0;
  int64_t unitIndex = 0;  // of units_[0]
  // Outlives each refill, since a pair may be split between two blocks.
  bool highPending = false;
  while (true) {
    // Marks the whole block as used, so the refill keeps only an odd byte.
    unitsBegin_ = unitsEnd_;
    if (!ReadUnits()) break;
    for (size_t i = 0; i < unitsEnd_; ++i) {
      const uint32_t unit = static_cast<uint16_t>(units_[i]);
      if (highPending) {
        highPending = false;
        if (!IsLowSurrogate(unit)) {
          // Points at the high surrogate, one unit back, even if that was in the previous block.
          // With a start of 2 and the mismatch at unit 5, the offset is 2 + 4 * 2 = 10.
          throw NarrowFailure{kNotUtf16, start_ + (unitIndex + static_cast<int64_t>(i) - 1) * 2};
        }
        utf8Bytes += 4;
      } else if (unit < 0x80) {
        utf8Bytes += 1;
      } else if (unit < 0x800) {
        utf8Bytes += 2;
      } else if (IsHighSurrogate(unit)) {
        highPending = true;
      } else if (IsLowSurrogate(unit)) {
        throw NarrowFailure{kNotUtf16, start_ + (unitIndex + static_cast<int64_t>(i)) * 2};
      } else {
        utf8Bytes += 3;
      }
    }
    unitIndex += static_cast<int64_t>(unitsEnd_);
  }
  if (highPending) throw NarrowFailure{kNotUtf16, start_ + (unitIndex - 1) * 2};
  if (oddByte_) throw NarrowFailure{kNotUtf16, start_ + unitIndex * 2};
  return utf8Bytes;
}

void XmlUtf16ChunkerInput::ConvertMore() {
  bufferOffset_ = converted_;
  size_t filled = 0;
  while (filled < capacity_) {
    // One unit left may be a high surrogate that needs the next one.
    if (unitsEnd_ - unitsBegin_ < 2 && !bytesEnded_) ReadUnits();
    if (unitsBegin_ == unitsEnd_) break;
    const Utf16Encoding done =
        EncodeUtf16AsUtf8(units_.get() + unitsBegin_, unitsEnd_ - unitsBegin_,
                          buffer_.get() + filled, capacity_ - filled);
    unitsBegin_ += done.units;
    filled += done.bytes;
    // No room for the next character (the capacity holds one at least).
    if (done.units == 0) break;
  }
  bufferLength_ = filled;
  converted_ += static_cast<int64_t>(filled);
}

std::string_view XmlUtf16ChunkerInput::FillWindow(int64_t offset) {
  const bool inBuffer =
      offset >= bufferOffset_ && offset - bufferOffset_ < static_cast<int64_t>(bufferLength_);
  if (!inBuffer) {
    // Reading goes front to back; a skip back, or a second pass, starts over.
    if (offset < converted_) Restart();
    do {
      ConvertMore();
    } while (converted_ <= offset && bufferLength_ != 0);
    // The measure said how much there is, so the data cannot end before it
    // unless the source behind changed.
    if (converted_ <= offset) throw NarrowFailure{kNotUtf16, bytes_.GetPosition()};
  }
  const auto from = static_cast<size_t>(offset - bufferOffset_);
  // A window stops at the next multiple of the window size: with 65536 and offset 70000, at most
  // 61072 bytes remain.
  const size_t toWindowEdge = windowBytes_ - static_cast<size_t>(offset) % windowBytes_;
  return std::string_view(buffer_.get() + from, std::min(toWindowEdge, bufferLength_ - from));
}

}  // namespace zb
