/*
 * Hands out a document's bytes singly or as spans from one window at a time, and asks the derived
 * source's FillWindow for more only when that window is used up. The position is the window's
 * offset plus the bytes taken from it. A byte put back sits in a slot outside that sum and is read
 * before the window goes on.
 */
#include "segmentation/xml_chunker_input.h"

#include <algorithm>
#include <utility>

namespace zb {

bool XmlWindowedChunkerInput::NextWindow() {
  // The old length is added before it is cleared. After the end, or when FillWindow threw, it is
  // 0, so another call tries the same offset again.
  windowOffset_ += static_cast<int64_t>(windowLength_);
  window_ = nullptr;
  windowLength_ = 0;
  taken_ = 0;
  if (windowOffset_ >= size_) return false;
  const std::string_view window = FillWindow(windowOffset_);
  window_ = window.data();
  windowLength_ = window.size();
  return windowLength_ != 0;
}

int XmlWindowedChunkerInput::ReadByte() {
  spanWasPutBack_ = false;
  if (pushedBack_ != -1) return std::exchange(pushedBack_, -1);
  if (taken_ == windowLength_ && !NextWindow()) return -1;
  // Bytes above 0x7F must not turn negative, or 0xFF would read as the end.
  return static_cast<unsigned char>(window_[taken_++]);
}

void XmlWindowedChunkerInput::UnreadByte(int byte) {
  spanWasPutBack_ = false;
  pushedBack_ = byte;
}

int64_t XmlWindowedChunkerInput::GetPercentRead() {
  if (size_ == 0) return 100;
  // In 32 bits the product would overflow from 21,474,837 bytes on.
  return GetPosition() * 100 / size_;
}

int64_t XmlWindowedChunkerInput::GetPosition() {
  return windowOffset_ + static_cast<int64_t>(taken_);
}

std::string_view XmlWindowedChunkerInput::ReadSpan() {
  if (pushedBack_ != -1) {
    spanByte_ = static_cast<char>(std::exchange(pushedBack_, -1));
    spanWasPutBack_ = true;
    return std::string_view(&spanByte_, 1);
  }
  spanWasPutBack_ = false;
  if (taken_ == windowLength_ && !NextWindow()) return std::string_view();
  const std::string_view span(window_ + taken_, windowLength_ - taken_);
  // The whole rest counts as taken at once; UnreadSpan lowers the count by what the reader did not
  // use.
  taken_ = windowLength_;
  return span;
}

void XmlWindowedChunkerInput::UnreadSpan(size_t count) {
  if (count == 0) return;
  // ReadSpan did not add the slot's byte to taken_, so it returns to the slot; lowering taken_
  // would repeat a byte of the window instead.
  if (spanWasPutBack_) {
    pushedBack_ = static_cast<unsigned char>(spanByte_);
  } else {
    taken_ -= std::min(count, taken_);
  }
  spanWasPutBack_ = false;
}

void XmlWindowedChunkerInput::Skip(int64_t count) {
  spanWasPutBack_ = false;
  if (count <= 0) return;
  // With 4 bytes taken of a first window of 10, and 100 in all, Skip(20) passes the 6 left and the
  // next window starts at 24; Skip(200) is cut to 96.
  const int64_t step = std::min(count, size_ - GetPosition());
  if (step <= static_cast<int64_t>(windowLength_ - taken_)) {
    taken_ += static_cast<size_t>(step);
    return;
  }
  // Beyond the window: the next read fills the window there, and nothing in
  // between is touched.
  windowOffset_ = GetPosition() + step;
  window_ = nullptr;
  windowLength_ = 0;
  taken_ = 0;
}

void XmlWindowedChunkerInput::Rewind() {
  // The next read fills the first window again, wherever the source behind
  // it stands.
  window_ = nullptr;
  windowLength_ = 0;
  taken_ = 0;
  windowOffset_ = 0;
  pushedBack_ = -1;
  spanWasPutBack_ = false;
}

std::string_view XmlWindowedChunkerInput::PeekWindow() {
  if (taken_ == windowLength_ && !NextWindow()) return std::string_view();
  return std::string_view(window_ + taken_, windowLength_ - taken_);
}

XmlBufferChunkerInput::XmlBufferChunkerInput(const char* data, int32_t size, size_t windowBytes)
    : XmlWindowedChunkerInput(data == nullptr ? 0 : size),
      data_(data),
      windowBytes_(std::max<size_t>(windowBytes, 1)) {}

std::string_view XmlBufferChunkerInput::FillWindow(int64_t offset) {
  const auto left = static_cast<uint64_t>(Size() - offset);
  return std::string_view(data_ + offset,
                          static_cast<size_t>(std::min<uint64_t>(left, windowBytes_)));
}

size_t XmlWindowedChunkerInput::ConversionBufferBytes(int64_t size, size_t windowBytes) {
  const auto needed = static_cast<uint64_t>(std::max<int64_t>(size, 4));
  if (windowBytes >= needed) return static_cast<size_t>(needed);
  // Rounds up to whole windows holding at least 4 bytes: 3 gives 6 / 3 * 3 = 6, and 64 stays 64.
  // |windowBytes| must not be 0, as it divides here.
  return (std::max<size_t>(windowBytes, 4) + windowBytes - 1) / windowBytes * windowBytes;
}

}  // namespace zb
