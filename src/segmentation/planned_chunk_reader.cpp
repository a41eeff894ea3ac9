/*
 * Cuts the planned chunks out of the source again by byte offset alone. Each chunk's end comes
 * from walk_, ReadUpTo fetches the bytes up to it, and ReadToEnd reads what the first pass also
 * read behind the last element. ReadHeader must come first, as a chunk's body starts wherever the
 * source stands.
 */
#include "segmentation/planned_chunk_reader.h"

#include <algorithm>

#include "platform/failures.h"
#include "segmentation/xml_chunker.h"

namespace zb {

PlannedChunkReader::PlannedChunkReader(XmlWindowedChunkerInput& source,
                                       const RequestChunkPlan& plan)
    : source_(source), plan_(plan), walk_(plan) {}

void PlannedChunkReader::ReadHeader() { ReadUpTo(plan_.elementsStart); }

std::string_view PlannedChunkReader::ReadUpTo(int64_t to) {
  int64_t left = to - source_.GetPosition();
  if (left <= 0) return std::string_view();
  std::string_view span = source_.ReadSpan();
  if (span.empty()) throw NarrowFailure{kPlannedBytesMissing};
  // The whole piece lies in this span: the surplus goes back to the source and the view needs no
  // copy.
  if (static_cast<int64_t>(span.size()) >= left) {
    const auto taken = static_cast<size_t>(left);
    source_.UnreadSpan(span.size() - taken);
    return span.substr(0, taken);
  }
  joined_.assign(span.data(), span.size());
  left -= static_cast<int64_t>(span.size());
  while (left > 0) {
    span = source_.ReadSpan();
    if (span.empty()) throw NarrowFailure{kPlannedBytesMissing};
    const auto taken =
        static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(span.size())));
    joined_.append(span.data(), taken);
    source_.UnreadSpan(span.size() - taken);
    left -= static_cast<int64_t>(taken);
  }
  return joined_;
}

void PlannedChunkReader::ReadToEnd(std::string_view& kept) {
  // Reading past the window may replace the bytes that |kept| views, so they move to |joined_|
  // first; a text already there stays put.
  if (plan_.readEnd > source_.WindowEnd() && !kept.empty() && kept.data() != joined_.data()) {
    joined_.assign(kept.data(), kept.size());
    kept = joined_;
  }
  const int64_t rest = plan_.readEnd - source_.GetPosition();
  if (rest <= 0) return;
  // Never into |joined_| while |kept| may lie there: the rest is read and
  // dropped span by span.
  int64_t left = rest;
  while (left > 0) {
    const std::string_view span = source_.ReadSpan();
    if (span.empty()) throw NarrowFailure{kPlannedBytesMissing};
    const auto taken =
        static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(span.size())));
    source_.UnreadSpan(span.size() - taken);
    left -= static_cast<int64_t>(taken);
  }
}

bool PlannedChunkReader::ReadNextChunk(RequestChunkPieces& chunk) {
  const std::optional<int64_t> end = walk_.NextChunkEnd();
  if (!end) {
    // The read that meets the end of the block, as the chunker attempts it.
    if (!walk_.blockEnded()) {
      std::string_view none;
      ReadToEnd(none);
    }
    walk_.CountEndRead();
    return false;
  }
  std::string_view body = ReadUpTo(*end);
  // Must precede CountChunk, which moves the walk on to the following chunk. With 250 elements the
  // count goes 100, 200, 251 and, after the final read, 252.
  if (walk_.NextChunkMeetsBlockEnd()) ReadToEnd(body);
  walk_.CountChunk();
  chunk = RequestChunkPieces{plan_.header, body, kChunkTrailer, {}};
  return true;
}

}  // namespace zb
