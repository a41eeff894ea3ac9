#include "segmentation/xml_chunker_input.h"

namespace zb {

XmlBufferChunkerInput::XmlBufferChunkerInput(const char* data, int32_t size) { Attach(data, size); }

void XmlBufferChunkerInput::Attach(const char* data, int32_t size) {
  data_ = data;
  size_ = (data == nullptr || size < 0) ? 0 : size;
  position_ = 0;
  pushedBack_ = -1;
}

int XmlBufferChunkerInput::ReadByte() {
  if (pushedBack_ != -1) {
    const int byte = pushedBack_;
    pushedBack_ = -1;
    return byte;
  }
  if (position_ >= size_) return -1;
  // Bytes above 0x7F must not turn negative, or 0xFF would read as the end.
  return static_cast<unsigned char>(data_[position_++]);
}

void XmlBufferChunkerInput::UnreadByte(int byte) { pushedBack_ = byte; }

int64_t XmlBufferChunkerInput::GetPercentRead() {
  if (size_ == 0) return 100;
  // In 32 bits the product would overflow from 21,474,837 bytes on.
  return static_cast<int64_t>(position_) * 100 / size_;
}

int64_t XmlBufferChunkerInput::GetPosition() { return position_; }

void XmlBufferChunkerInput::Skip(int32_t count) {
  if (count <= 0) return;
  position_ = (count >= size_ - position_) ? size_ : position_ + count;
}

}  // namespace zb
