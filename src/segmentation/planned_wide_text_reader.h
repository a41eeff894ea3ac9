#pragma once

// The second pass over the host's request text, as PlannedChunkReader makes
// it over any source, but with each chunk's elements taken straight from the
// host's UTF-16 text instead of its UTF-8 being made again and widened back:
// the text is valid UTF-16 without a NUL, so the UTF-8 of whole characters
// widens back to exactly the units it was made of. The plan's offsets count
// UTF-8 bytes; one walk over the text, chunk after chunk, finds the units
// they end at. Count, header, trailer and the source's position and percent
// after each chunk are those of PlannedChunkReader; the source is only
// stepped over, never converted again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "segmentation/chunk_plan_walk.h"
#include "segmentation/request_chunk_plan.h"
#include "segmentation/request_chunk_source.h"
#include "segmentation/utf16_to_utf8.h"
#include "segmentation/xml_wide_text_chunker_input.h"

namespace zb {

class PlannedWideTextReader final : public RequestChunkSource {
 public:
  // |source| and |plan| are borrowed. |source| is the one the plan was
  // drawn from, standing where the first pass began (the text's start).
  PlannedWideTextReader(XmlWideTextChunkerInput& source, const RequestChunkPlan& plan);

  // Steps over the header; call once, first.
  void ReadHeader();

  // The chunk's elements come in |chunk.wideBody|.
  bool ReadNextChunk(RequestChunkPieces& chunk) override;
  int32_t GetCount() override { return walk_.count(); }
  bool blockEnded() const override { return walk_.blockEnded(); }
  const std::string& header() const override { return plan_.header; }
  XmlChunkerInput& input() override { return source_; }

 private:
  // Walks the text on to the unit at which its UTF-8 reaches |to|, and the
  // source with it. Throws NarrowFailure when |to| lies beyond the text or
  // inside a character, which a plan drawn from this text never asks.
  void WalkTo(int64_t to);
  // Moves the source on to |to| without reading it, as a read up to there
  // would leave it.
  void StepTo(int64_t to);

  XmlWideTextChunkerInput& source_;
  const RequestChunkPlan& plan_;
  size_t unit_ = 0;     // where the walk stands in the text
  int64_t utf8At_ = 0;  // and in its UTF-8
  ChunkPlanWalk walk_;
};

}  // namespace zb
