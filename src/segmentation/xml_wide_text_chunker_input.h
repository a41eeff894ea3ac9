#pragma once

// A byte source over the host's request text, UTF-16, handed out as UTF-8:
// the chunker's landmarks are ASCII, and each chunk goes back to UTF-16 whole,
// so nothing the ANSI code page lacks is lost. The text is converted window
// by window as it is read; beyond the host's own text the source holds one
// window.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "segmentation/utf16_to_utf8.h"
#include "segmentation/xml_chunker_input.h"

namespace zb {

class XmlWideTextChunkerInput : public XmlWindowedChunkerInput {
 public:
  // Small enough to stay in the processor's cache between its conversion and
  // the chunker's copy of it.
  static constexpr size_t kDefaultWindowBytes = size_t{64} << 10;

  // |text| is NUL-terminated and borrowed: its owner keeps it alive and
  // unchanged while the source is used. Null reads as the empty text. Throws
  // NarrowFailure "Internal error: The request text is not valid UTF-16." for
  // an unpaired surrogate anywhere in it, before anything is read. Windows
  // hold at most |windowBytes| (at least 1) bytes, for tests that put a
  // window's edge anywhere.
  explicit XmlWideTextChunkerInput(const Utf16Unit* text, size_t windowBytes = kDefaultWindowBytes);

  // The host's text, of |Units()| code units before its NUL, which the
  // source's bytes are the UTF-8 of.
  const Utf16Unit* Text() const { return text_; }
  size_t Units() const { return length_; }

 private:
  std::string_view FillWindow(int64_t offset) override;
  // Converts whole characters from |nextUnit_| on into the buffer, from its
  // start, as many as fit.
  void ConvertMore();

  const Utf16Unit* text_;
  size_t length_ = 0;  // code units before the NUL
  size_t windowBytes_;
  size_t capacity_;  // of the buffer: one character in UTF-8 fits, at least
  std::unique_ptr<char[]> buffer_;
  size_t nextUnit_ = 0;       // the first unit not yet converted
  int64_t converted_ = 0;     // bytes of UTF-8 before that unit
  int64_t bufferOffset_ = 0;  // where the buffer's bytes stand in the UTF-8
  size_t bufferLength_ = 0;
};

}  // namespace zb
