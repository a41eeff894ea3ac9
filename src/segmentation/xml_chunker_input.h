#pragma once

// Byte sources for the request chunker: they hand out the bytes of one
// request document in order, take back the one byte a reader read too far,
// and tell how far reading has come for the progress report.

#include <cstdint>

namespace zb {

class XmlChunkerInput {
 public:
  virtual ~XmlChunkerInput() = default;
  XmlChunkerInput(const XmlChunkerInput&) = delete;
  XmlChunkerInput& operator=(const XmlChunkerInput&) = delete;

  // The next byte, 0 to 255, or -1 at the end of the data (and at every call
  // after it).
  virtual int ReadByte() = 0;

  // Makes the next ReadByte return |byte| again. There is one slot: a second
  // call before the next ReadByte replaces the first byte.
  virtual void UnreadByte(int byte) = 0;

  // Percent of the data read, 0 to 100. A byte put back still counts as read.
  virtual int64_t GetPercentRead() = 0;

  // Bytes taken from the start of the data so far; a byte put back still
  // counts as taken.
  virtual int64_t GetPosition() = 0;

 protected:
  XmlChunkerInput() = default;
};

// Reads bytes that are already in memory, in place. The bytes are borrowed:
// their owner keeps them alive while the source is used.
class XmlBufferChunkerInput : public XmlChunkerInput {
 public:
  // |size| is the number of bytes, without any terminator. A negative size,
  // or null |data|, gives an empty source.
  XmlBufferChunkerInput(const char* data, int32_t size);

  int ReadByte() override;
  void UnreadByte(int byte) override;
  // An empty source has nothing left to read, so it reports 100.
  int64_t GetPercentRead() override;
  int64_t GetPosition() override;

  // For diagnostics: the document, its size and how many bytes were taken.
  const char* Data() const { return data_; }
  int32_t Size() const { return size_; }
  int32_t Position() const { return position_; }

  // Steps over |count| bytes without reading them (a byte order mark, say),
  // never beyond the end. A byte put back stays put back.
  void Skip(int32_t count);

 protected:
  // For sources that obtain their bytes only after construction.
  void Attach(const char* data, int32_t size);

 private:
  const char* data_ = nullptr;
  int32_t position_ = 0;
  int32_t size_ = 0;
  int32_t pushedBack_ = -1;
};

}  // namespace zb
