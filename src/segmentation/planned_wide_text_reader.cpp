#include "segmentation/planned_wide_text_reader.h"

#include "platform/failures.h"
#include "segmentation/xml_chunker.h"

namespace zb {

PlannedWideTextReader::PlannedWideTextReader(XmlWideTextChunkerInput& source,
                                             const RequestChunkPlan& plan)
    : source_(source), plan_(plan), walk_(plan) {}

void PlannedWideTextReader::ReadHeader() { WalkTo(plan_.elementsStart); }

void PlannedWideTextReader::StepTo(int64_t to) {
  if (to > source_.Size()) throw NarrowFailure{kPlannedBytesMissing};
  // Beyond the window, which the first pass's rewinding left empty, a skip
  // only moves the position: nothing is converted again.
  source_.Skip(to - source_.GetPosition());
}

void PlannedWideTextReader::WalkTo(int64_t to) {
  if (to > utf8At_) {
    const Utf16Encoding walked = MeasureUtf16AsUtf8(source_.Text() + unit_, source_.Units() - unit_,
                                                    static_cast<size_t>(to - utf8At_));
    unit_ += walked.units;
    utf8At_ += static_cast<int64_t>(walked.bytes);
    if (utf8At_ != to) throw NarrowFailure{kPlannedBytesMissing};
  }
  StepTo(to);
}

bool PlannedWideTextReader::ReadNextChunk(RequestChunkPieces& chunk) {
  const std::optional<int64_t> end = walk_.NextChunkEnd();
  if (!end) {
    // The read that meets the end of the block, as the chunker attempts it.
    if (!walk_.blockEnded()) StepTo(plan_.readEnd);
    walk_.CountEndRead();
    return false;
  }
  const size_t first = unit_;
  WalkTo(*end);
  if (walk_.NextChunkMeetsBlockEnd()) StepTo(plan_.readEnd);
  walk_.CountChunk();
  chunk =
      RequestChunkPieces{plan_.header, std::string_view(), kChunkTrailer,
                         std::basic_string_view<Utf16Unit>(source_.Text() + first, unit_ - first)};
  return true;
}

}  // namespace zb
