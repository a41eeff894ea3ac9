#pragma once

// Cuts one request document into complete request documents of at most 100
// request elements each. It reads its source once, front to back, and finds
// its way by a few textual landmarks instead of parsing XML:
//   header  - everything up to the first ">" after "<ZVXMLMsgsRq";
//   element - "<" + name ... "</" + name + ">", with the text before it;
//   end     - the first "</" where an element would begin.
// Each chunk is the header, the elements, and "</ZVXMLMsgsRq></ZVXML>".

#include <cstdint>
#include <optional>
#include <string>

#include "platform/failures.h"
#include "segmentation/xml_chunker_input.h"

namespace zb {

// A complete request document, owned by whoever receives it.
using RequestChunk = std::string;

class XmlChunker {
 public:
  // |input| is borrowed and must outlive the chunker.
  explicit XmlChunker(XmlChunkerInput& input) : input_(input) {}
  virtual ~XmlChunker() = default;
  XmlChunker(const XmlChunker&) = delete;
  XmlChunker& operator=(const XmlChunker&) = delete;

  // Reads the header; call once, before GetNextChunk. Throws NarrowFailure
  // when the data ends before the header does or holds a NUL. Every failure
  // of the chunker tells the source's position of the damage: the offset of
  // the NUL, or of the end of the data.
  void ReadHeader();

  // The next chunk, or nothing when the request block has ended ("</" where
  // an element would begin); stop at the first nothing. Throws NarrowFailure
  // when the data ends before that "</" or holds a NUL; the elements gathered
  // for the chunk are then lost, those handed out before stay so.
  std::optional<RequestChunk> GetNextChunk();

  // Element reads attempted so far: one per element, plus one for the
  // attempt that met the end of the request block (or failed).
  virtual int32_t GetCount();

  XmlChunkerInput& input() { return input_; }
  const std::string& header() const { return header_; }

 private:
  int TakeByte();
  NarrowFailure EndTooSoon(const char* text);
  bool ReadUntil(std::string& dest, const std::string& text);
  bool ReadTagName(std::string& element, std::string& closingTag);
  bool ReadElement(std::string& out);

  XmlChunkerInput& input_;
  std::string header_;
  int32_t count_ = 0;
  bool blockEnded_ = false;
};

}  // namespace zb
