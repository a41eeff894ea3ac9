#pragma once

// The second pass over a request document: its chunks cut where the first
// pass found them (RequestChunkPlan), without searching the document again.
// Each chunk is the plan's header, the source's bytes of the chunk, and
// kChunkTrailer: byte for byte what the chunker would hand out, with the
// same count, the same progress and the source read as far, window by
// window, as the chunker would have read it when it handed the chunk out.
// A chunk's bytes are handed out where they lie in the source's window;
// only a chunk that crosses a window's edge is copied, into one text reused
// for every such chunk.

#include <cstdint>
#include <string>

#include "segmentation/chunk_plan_walk.h"
#include "segmentation/request_chunk_plan.h"
#include "segmentation/request_chunk_source.h"
#include "segmentation/xml_chunker_input.h"

namespace zb {

class PlannedChunkReader final : public RequestChunkSource {
 public:
  // |source| and |plan| are borrowed. |source| is the one the plan was
  // drawn from, unchanged since, standing where the first pass began.
  PlannedChunkReader(XmlWindowedChunkerInput& source, const RequestChunkPlan& plan);

  // Reads the header's bytes again, as the chunker would, so that a read
  // that fails there fails now; call once, first.
  void ReadHeader();

  bool ReadNextChunk(RequestChunkPieces& chunk) override;
  int32_t GetCount() override { return walk_.count(); }
  bool blockEnded() const override { return walk_.blockEnded(); }
  const std::string& header() const override { return plan_.header; }
  XmlChunkerInput& input() override { return source_; }

 private:
  // The bytes from where the source stands up to |to|, valid until the next
  // read. Throws NarrowFailure when they cannot be read.
  std::string_view ReadUpTo(int64_t to);
  // Reads on to the plan's end while |kept|, which the last read gave, stays
  // valid (copied first if the reading leaves its window).
  void ReadToEnd(std::string_view& kept);

  XmlWindowedChunkerInput& source_;
  const RequestChunkPlan& plan_;
  ChunkPlanWalk walk_;
  std::string joined_;
};

}  // namespace zb
