/*
 * Elements are counted by name, along with the totals of elements and chunks and the size of the
 * largest chunk. Counts are built chunk by chunk, merged with later ones, and finally added to a
 * report, all through the same tally routine.
 */
#include "element_count.h"

#include <algorithm>
#include <string>

namespace zvimport {

namespace {

void Tally(std::vector<ElementTally>& tallies, const std::string& name, int64_t count) {
  // Requests of one kind mostly come in runs.
  if (!tallies.empty() && tallies.back().name == name) {
    tallies.back().count += count;
    return;
  }
  for (ElementTally& tally : tallies) {
    if (tally.name == name) {
      tally.count += count;
      return;
    }
  }
  // A new name goes to the end, which keeps the order of first appearance.
  tallies.push_back({name, count});
}

}  // namespace

void ElementCount::AddChunk(const std::vector<zb::ElementSpan>& chunkElements, size_t chunkBytes) {
  for (const zb::ElementSpan& element : chunkElements) Tally(kinds, element.name, 1);
  elements += static_cast<int64_t>(chunkElements.size());
  ++chunks;
  largestChunkBytes = std::max(largestChunkBytes, static_cast<int64_t>(chunkBytes));
}

void ElementCount::Add(const ElementCount& later) {
  // Merging {A 2, B 1} with a later {B 3, C 1} gives {A 2, B 4, C 1}; merging the other way round
  // would put B first.
  for (const ElementTally& tally : later.kinds) Tally(kinds, tally.name, tally.count);
  elements += later.elements;
  chunks += later.chunks;
  largestChunkBytes = std::max(largestChunkBytes, later.largestChunkBytes);
}

void ElementCount::AddTo(CheckReport& report) const {
  for (const ElementTally& tally : kinds) Tally(report.elements, tally.name, tally.count);
  report.elementCount += elements;
  report.chunkCount += chunks;
  report.largestChunkBytes = std::max(report.largestChunkBytes, largestChunkBytes);
}

}  // namespace zvimport
