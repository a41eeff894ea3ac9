#pragma once

// The chunker's algorithm as first written: one byte at a time through
// ReadByte, with the one byte put back by UnreadByte, every byte appended
// as it is read. Slow and plain, it is what the library's chunker must
// agree with byte for byte: the tests, the differential fuzz target and the
// benchmark hold the two side by side.

#include <cstdint>
#include <optional>
#include <string>

#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"

namespace zb_test {

class LiteralChunker {
 public:
  explicit LiteralChunker(zb::XmlChunkerInput& input) : input_(input) {}
  LiteralChunker(const LiteralChunker&) = delete;
  LiteralChunker& operator=(const LiteralChunker&) = delete;

  // As XmlChunker's: the same chunks, counts, failures and offsets, and the
  // source read exactly as far.
  void ReadHeader();
  std::optional<zb::RequestChunk> GetNextChunk();
  int32_t GetCount() const { return count_; }
  const std::string& header() const { return header_; }

 private:
  int TakeByte();
  zb::NarrowFailure EndTooSoon(const char* text);
  bool ReadUntil(std::string& dest, const std::string& text);
  bool ReadTagName(std::string& element, std::string& closingTag);
  bool ReadElement(std::string& out);

  zb::XmlChunkerInput& input_;
  std::string header_;
  int32_t count_ = 0;
  bool blockEnded_ = false;
};

}  // namespace zb_test
