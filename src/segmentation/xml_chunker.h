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
  // when the data ends before the header does.
  void ReadHeader();

  // The next chunk, or nothing when no request element is left; stop at the
  // first nothing. Throws NarrowFailure when the data ends inside an element.
  std::optional<RequestChunk> GetNextChunk();

  // Element reads attempted so far: one per element, plus one for each
  // attempt that met the end of the request block or of the data.
  virtual int32_t GetCount();

  XmlChunkerInput& input() { return input_; }
  const std::string& header() const { return header_; }

 private:
  bool ReadUntil(std::string& dest, const std::string& text);
  bool ReadTagName(std::string& element, std::string& closingTag);
  bool ReadElement(std::string& out);

  XmlChunkerInput& input_;
  std::string header_;
  int32_t count_ = 0;
};

}  // namespace zb
