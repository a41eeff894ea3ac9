#pragma once

// What hands an import's chunks out one at a time: the chunker itself, or a
// reading of the chunks that the first pass over the document has already
// found (PlannedChunkReader, and PlannedWideTextReader for the host's text).

#include <cstdint>
#include <string>
#include <string_view>

#include "segmentation/utf16_to_utf8.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"

namespace zb {

// One chunk's text: its pieces joined, in this order: header, body, trailer.
// The body is in the chunks' code page, or, from a source that hands out the
// host's own UTF-16 text, in |wideBody| instead, |body| then empty: that
// text needs no widening.
struct RequestChunkPieces {
  std::string_view header;
  std::string_view body;
  std::string_view trailer;
  std::basic_string_view<Utf16Unit> wideBody;
};

class RequestChunkSource {
 public:
  virtual ~RequestChunkSource() = default;
  RequestChunkSource(const RequestChunkSource&) = delete;
  RequestChunkSource& operator=(const RequestChunkSource&) = delete;

  // The next chunk, valid until the next call; false when none is left (stop
  // at the first false). Throws what the chunker or the source throws.
  virtual bool ReadNextChunk(RequestChunkPieces& chunk) = 0;
  // As the chunker's GetCount and blockEnded.
  virtual int32_t GetCount() = 0;
  virtual bool blockEnded() const = 0;
  virtual const std::string& header() const = 0;
  // Where the reading stands, for the progress report.
  virtual XmlChunkerInput& input() = 0;

 protected:
  RequestChunkSource() = default;
};

// The chunker's own chunks, read into one reused text.
class ChunkerChunkSource final : public RequestChunkSource {
 public:
  // |chunker| is borrowed, its header read.
  explicit ChunkerChunkSource(XmlChunker& chunker) : chunker_(chunker) {}

  bool ReadNextChunk(RequestChunkPieces& chunk) override;
  int32_t GetCount() override { return chunker_.GetCount(); }
  bool blockEnded() const override { return chunker_.blockEnded(); }
  const std::string& header() const override { return chunker_.header(); }
  XmlChunkerInput& input() override { return chunker_.input(); }

 private:
  XmlChunker& chunker_;
  RequestChunk text_;
};

}  // namespace zb
