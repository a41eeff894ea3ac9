#pragma once

// Byte sources for the request chunker: they hand out the bytes of one
// request document in order, take back what a reader read too far, and tell
// how far reading has come for the progress report. A reader takes the bytes
// one at a time or, to search them, as spans that lie together in memory.
// A source holds at most one window of the document at a time, so what it
// needs does not grow with the document.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace zb {

class XmlChunkerInput {
 public:
  virtual ~XmlChunkerInput() = default;
  XmlChunkerInput(const XmlChunkerInput&) = delete;
  XmlChunkerInput& operator=(const XmlChunkerInput&) = delete;

  // The next byte, 0 to 255, or -1 at the end of the data (and at every call
  // after it).
  virtual int ReadByte() = 0;

  // Makes the next read return |byte| again. There is one slot: a second
  // call before the next read replaces the first byte.
  virtual void UnreadByte(int byte) = 0;

  // Percent of the data read, 0 to 100. A byte put back still counts as read.
  virtual int64_t GetPercentRead() = 0;

  // Bytes taken from the start of the data so far; a byte put back still
  // counts as taken.
  virtual int64_t GetPosition() = 0;

  // The next bytes that lie together, at least one, taken as ReadByte would
  // take them; empty only at the end of the data. A byte put back comes
  // first, alone. The span stays valid until the next call on the source.
  virtual std::string_view ReadSpan() = 0;

  // Puts back the last |count| bytes of the span that ReadSpan gave last,
  // with no other call in between, so that they are read again.
  virtual void UnreadSpan(size_t count) = 0;

 protected:
  XmlChunkerInput() = default;
};

// The reading common to every source: bytes and spans out of the current
// window, which the source behind it fills again when it is used up.
class XmlWindowedChunkerInput : public XmlChunkerInput {
 public:
  int ReadByte() final;
  void UnreadByte(int byte) final;
  // An empty source has nothing left to read, so it reports 100.
  int64_t GetPercentRead() final;
  int64_t GetPosition() final;
  std::string_view ReadSpan() final;
  void UnreadSpan(size_t count) final;

  // The number of bytes in the document.
  int64_t Size() const { return size_; }

  // Steps over |count| bytes without reading them (a byte order mark, say),
  // never beyond the end. A byte put back stays put back.
  void Skip(int64_t count);

  // Goes back to the start of the data, as if nothing had been read, for a
  // second pass over the same document. A byte put back is forgotten.
  void Rewind();

  // Where the current window ends in the data (its start before the first
  // read): the bytes of the window, unread ones included, stay where they
  // are until a read goes beyond it, UnreadSpan or not.
  int64_t WindowEnd() const { return windowOffset_ + static_cast<int64_t>(windowLength_); }

  // The unread bytes of the current window, without taking them; the first
  // window is filled when none is there yet. This is where the start of a
  // document is looked at (its encoding). Empty at the end of the data.
  std::string_view PeekWindow();

 protected:
  explicit XmlWindowedChunkerInput(int64_t size) : size_(size < 0 ? 0 : size) {}
  // For a source that learns its size only as it is made; before any read.
  void SetSize(int64_t size) { size_ = size < 0 ? 0 : size; }
  // The bytes of a buffer that converts a text of |size| bytes window by
  // window: no larger than the text needs, so that a short text costs a small
  // buffer, and otherwise whole windows, so that their edges fall where a
  // plain buffer's would; room for one character (4 bytes) at least.
  static size_t ConversionBufferBytes(int64_t size, size_t windowBytes);

  // The bytes from |offset| on, at least one and at most to the end of the
  // data; |offset| is below the size. They stay valid until the next call.
  // Throws NarrowFailure when they cannot be read.
  virtual std::string_view FillWindow(int64_t offset) = 0;

 private:
  // Moves on to the window after the current one; false at the end.
  bool NextWindow();

  const char* window_ = nullptr;
  size_t windowLength_ = 0;
  size_t taken_ = 0;          // bytes of the window taken
  int64_t windowOffset_ = 0;  // where the window starts in the data
  int64_t size_ = 0;
  int pushedBack_ = -1;
  char spanByte_ = 0;  // the byte put back, handed out as a span
  bool spanWasPutBack_ = false;
};

// Reads bytes that are already in memory, in place. The bytes are borrowed:
// their owner keeps them alive while the source is used.
class XmlBufferChunkerInput : public XmlWindowedChunkerInput {
 public:
  static constexpr size_t kWholeBuffer = std::numeric_limits<size_t>::max();

  // |size| is the number of bytes, without any terminator. A negative size,
  // or null |data|, gives an empty source. The bytes are handed out in
  // windows of at most |windowBytes| (at least 1), so that tests can put a
  // window's edge anywhere; by default the whole buffer is one window.
  XmlBufferChunkerInput(const char* data, int32_t size, size_t windowBytes = kWholeBuffer);

 private:
  std::string_view FillWindow(int64_t offset) override;

  const char* data_;
  size_t windowBytes_;
};

}  // namespace zb
