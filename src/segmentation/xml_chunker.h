#pragma once

// Cuts one request document into complete request documents of at most 100
// request elements each. It reads its source once, front to back, and finds
// its way by a few textual landmarks instead of parsing XML:
//   header  - everything up to the first ">" after "<ZVXMLMsgsRq";
//   element - "<" + name ... "</" + name + ">", with the text before it;
//   end     - the first "</" where an element would begin.
// Each chunk is the header, the elements, and "</ZVXMLMsgsRq></ZVXML>".
//
// It searches the source's spans for the landmarks rather than stepping
// through them a byte at a time, and copies each stretch into its chunk
// once; what it hands out is byte for byte what a reader that takes one byte
// at a time makes of the document.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failures.h"
#include "segmentation/byte_search.h"
#include "segmentation/xml_chunker_input.h"

namespace zb {

// A complete request document, owned by whoever receives it.
using RequestChunk = std::string;

class XmlChunker {
 public:
  // |input| is borrowed and must outlive the chunker.
  explicit XmlChunker(XmlChunkerInput& input);
  virtual ~XmlChunker() = default;
  XmlChunker(const XmlChunker&) = delete;
  XmlChunker& operator=(const XmlChunker&) = delete;

  // Reads the header; call once, before GetNextChunk. Throws NarrowFailure
  // when the data ends before the header does or holds a NUL. Every failure
  // about the document tells the source's position of the damage: the
  // offset of the NUL, or of the end of the data.
  void ReadHeader();

  // The next chunk, or nothing when the request block has ended ("</" where
  // an element would begin); stop at the first nothing. Throws NarrowFailure
  // when the data ends before that "</" or holds a NUL; the elements gathered
  // for the chunk are then lost, those handed out before stay so.
  std::optional<RequestChunk> GetNextChunk();

  // The same into |chunk|, whose storage is reused: false when nothing is
  // left (|chunk| then holds nothing of use).
  bool ReadNextChunk(RequestChunk& chunk);

  // Element reads attempted so far: one per element, plus one for the
  // attempt that met the end of the request block (or failed).
  virtual int32_t GetCount();
  // Whether a read met the end of the request block: its attempt is then in
  // the count, though no element came of it.
  bool blockEnded() const { return blockEnded_; }

  XmlChunkerInput& input() { return input_; }
  const std::string& header() const { return header_; }

 private:
  // The span of the source being read is [next_, end_); its bytes from
  // kept_ to next_ are read but not yet appended to where they belong.
  // Makes the span non-empty, first appending the rest of the old one to
  // |dest|; false at the end of the data.
  bool Refill(std::string& dest);
  void AppendKept(std::string& dest);
  // Hands the unread rest of the span back, so that the source's position
  // and percent tell exactly what was read.
  void GiveBackSpan();

  bool ReadUntil(std::string& dest, std::string_view text);
  bool ReadElement(std::string& chunk);

  [[noreturn]] void FailAtEnd(const char* text);
  [[noreturn]] void FailAtNul(const char* nul);

  XmlChunkerInput& input_;
  std::string header_;
  int32_t count_ = 0;
  bool blockEnded_ = false;

  ByteOrNulFinder findByte_;
  TextFinder findText_;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  const char* kept_ = nullptr;
  std::string closingTag_;
  size_t lastChunkSize_ = 0;
};

}  // namespace zb
