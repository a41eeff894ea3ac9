#pragma once

// How far a reading of a RequestChunkPlan has come, in the chunker's terms:
// the count its reads would have reached and whether one of them met the end
// of the request block. Each reader of the plan moves its own source; this
// keeps what they share, so that they count alike.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "segmentation/request_chunk_plan.h"

namespace zb {

class ChunkPlanWalk {
 public:
  // |plan| is borrowed.
  explicit ChunkPlanWalk(const RequestChunkPlan& plan) : plan_(plan) {}

  // Where the next chunk's bytes end, or nothing when every chunk is read.
  std::optional<int64_t> NextChunkEnd() const {
    if (next_ == plan_.chunkEnds.size()) return std::nullopt;
    return plan_.chunkEnds[next_];
  }
  // Whether the read of the next chunk meets the end of the block, and so
  // reads on to the plan's end: the last chunk, when it holds fewer than a
  // full chunk's elements.
  bool NextChunkMeetsBlockEnd() const {
    return next_ + 1 == plan_.chunkEnds.size() && plan_.lastChunkElements < kPlannedChunkElements;
  }
  // Counts the next chunk as read, once its reader has read it.
  void CountChunk() {
    if (NextChunkMeetsBlockEnd()) {
      blockEnded_ = true;
      count_ += plan_.lastChunkElements + 1;
    } else {
      count_ += kPlannedChunkElements;
    }
    ++next_;
  }
  // Counts the read after the last chunk, which meets the end of the block
  // unless a chunk's read did (and then reads on to the plan's end), once
  // its reader has made it.
  void CountEndRead() {
    blockEnded_ = true;
    ++count_;
  }

  int32_t count() const { return count_; }
  bool blockEnded() const { return blockEnded_; }

 private:
  const RequestChunkPlan& plan_;
  size_t next_ = 0;
  int32_t count_ = 0;
  bool blockEnded_ = false;
};

}  // namespace zb
