#pragma once

// A byte source over a document stored as UTF-16 (a request file with a
// UTF-16 byte order mark), handed out as UTF-8, as the host's own text is:
// the product then receives the same chunks as from the document saved as
// UTF-8. It reads the UTF-16 bytes from another source, window by window,
// so that what it holds does not grow with the document.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "segmentation/utf16_to_utf8.h"
#include "segmentation/xml_chunker_input.h"

namespace zb {

class XmlUtf16ChunkerInput : public XmlWindowedChunkerInput {
 public:
  static constexpr size_t kDefaultWindowBytes = size_t{64} << 10;

  // Reads the UTF-16 units in |bytes| (borrowed; it outlives this source)
  // from where it stands to its end, in the byte order |bigEndian| says.
  // Reads them all once first, to learn the size, and throws NarrowFailure
  // "Internal error: The xml file is not valid UTF-16.  Perhaps the file is
  // incomplete or corrupt." at the offset in |bytes| of an unpaired
  // surrogate or of a last byte that makes no unit, before anything is
  // handed out. Windows hold at most |windowBytes| (at least 1) bytes.
  XmlUtf16ChunkerInput(XmlWindowedChunkerInput& bytes, bool bigEndian,
                       size_t windowBytes = kDefaultWindowBytes);

 private:
  std::string_view FillWindow(int64_t offset) override;

  // Back to the first unit.
  void Restart();
  // Moves the units not yet encoded to the front and reads more behind them;
  // false when none are left at all.
  bool ReadUnits();
  // Encodes from the units into the buffer, from its start.
  void ConvertMore();
  // Reads every unit once: the UTF-8 size, or the failure.
  int64_t Measure();

  XmlWindowedChunkerInput& bytes_;
  const bool bigEndian_;
  const int64_t start_;  // where the units begin in |bytes_|
  size_t windowBytes_;

  static constexpr size_t kUnits = size_t{16} << 10;
  std::unique_ptr<Utf16Unit[]> units_;
  size_t unitsBegin_ = 0;  // the first unit not yet encoded
  size_t unitsEnd_ = 0;
  bool oddByte_ = false;  // the unit at |unitsEnd_| has its first byte only
  bool bytesEnded_ = false;

  size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  int64_t converted_ = 0;     // bytes of UTF-8 encoded so far
  int64_t bufferOffset_ = 0;  // where the buffer's bytes stand in the UTF-8
  size_t bufferLength_ = 0;
};

}  // namespace zb
