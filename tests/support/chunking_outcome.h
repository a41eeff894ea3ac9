#pragma once

// Everything that a chunker makes of one document and that its users can
// see: the chunks, the count and the source's percent after each, where the
// source stands at the end, the failure with its offset, and where it found
// the elements and the block's end. Two chunkers agree on a document when
// their outcomes are equal. Free of any test framework, so that the fuzz
// targets and the benchmark use it too.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failures.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"

namespace zb_test {

struct ChunkingOutcome {
  std::string header;
  std::vector<std::string> chunks;
  std::vector<int32_t> counts;    // GetCount after each chunk
  std::vector<int64_t> percents;  // GetPercentRead after each chunk
  int32_t finalCount = 0;         // after the nothing, or the failure
  int64_t finalPosition = 0;      // the source's, likewise
  std::optional<std::string> failure;
  std::optional<int64_t> failureOffset;
  // Every element read, those of a read that failed included, in order; the
  // element that the failure lies in; the "<" of the block's end tag.
  std::vector<zb::ElementSpan> elements;
  std::optional<zb::ElementSpan> unfinished;
  std::optional<int64_t> blockEnd;

  bool operator==(const ChunkingOutcome& other) const {
    return header == other.header && chunks == other.chunks && counts == other.counts &&
           percents == other.percents && finalCount == other.finalCount &&
           finalPosition == other.finalPosition && failure == other.failure &&
           failureOffset == other.failureOffset && elements == other.elements &&
           unfinished == other.unfinished && blockEnd == other.blockEnd;
  }
  bool operator!=(const ChunkingOutcome& other) const { return !(*this == other); }
};

// Reads the header with |chunker|, which reads |source|, and then every
// chunk with |nextChunk| (which fills the spans it is given and gives the
// chunk, or nothing), as the import does: until the first nothing or the
// first failure.
template <typename Chunker, typename NextChunk>
ChunkingOutcome ReadAll(Chunker& chunker, zb::XmlChunkerInput& source, NextChunk nextChunk) {
  ChunkingOutcome outcome;
  zb::ChunkSpans spans;
  const auto noteSpans = [&] {
    outcome.elements.insert(outcome.elements.end(), spans.elements.begin(), spans.elements.end());
    if (spans.blockEnd) outcome.blockEnd = spans.blockEnd;
  };
  try {
    chunker.ReadHeader();
    outcome.header = chunker.header();
    while (std::optional<std::string> chunk = nextChunk(spans)) {
      noteSpans();
      outcome.chunks.push_back(std::move(*chunk));
      outcome.counts.push_back(chunker.GetCount());
      outcome.percents.push_back(source.GetPercentRead());
    }
    noteSpans();
  } catch (const zb::NarrowFailure& failure) {
    noteSpans();
    outcome.unfinished = spans.unfinished;
    outcome.failure = failure.text;
    outcome.failureOffset = failure.byteOffset;
  }
  outcome.finalCount = chunker.GetCount();
  outcome.finalPosition = source.GetPosition();
  return outcome;
}

template <typename Chunker>
ChunkingOutcome ChunkAll(Chunker& chunker, zb::XmlChunkerInput& source) {
  return ReadAll(chunker, source,
                 [&](zb::ChunkSpans& spans) { return chunker.GetNextChunk(&spans); });
}

template <typename Chunker>
ChunkingOutcome ChunkAll(zb::XmlChunkerInput& source) {
  Chunker chunker(source);
  return ChunkAll(chunker, source);
}

// The same for the scans of the chunks (XmlChunker::ScanNextChunk), which
// keep no chunk: each is put together from the header, the bytes that its
// scan tells of up to where its last element ends, and the trailer.
inline ChunkingOutcome ScanAll(zb::XmlChunkerInput& source) {
  struct Told : zb::ScannedBytes {
    std::string bytes;
    int64_t start = 0;
    void Read(std::string_view read, int64_t offset) override {
      if (bytes.empty()) start = offset;
      bytes.append(read);
    }
  } told;
  zb::XmlChunker chunker(source);
  return ReadAll(chunker, source, [&](zb::ChunkSpans& spans) -> std::optional<std::string> {
    told.bytes.clear();
    int64_t elementsEnd = 0;
    if (!chunker.ScanNextChunk(elementsEnd, &told, &spans)) return std::nullopt;
    return chunker.header() + told.bytes.substr(0, static_cast<size_t>(elementsEnd - told.start)) +
           std::string(zb::kChunkTrailer);
  });
}

inline std::ostream& operator<<(std::ostream& out, const ChunkingOutcome& outcome) {
  out << "header of " << outcome.header.size() << " bytes; " << outcome.chunks.size() << " chunks:";
  for (size_t i = 0; i < outcome.chunks.size(); ++i) {
    out << "\n  " << outcome.chunks[i].size() << " bytes, count " << outcome.counts[i] << ", "
        << outcome.percents[i] << "%";
  }
  out << "\n  " << outcome.elements.size() << " elements read";
  for (const zb::ElementSpan& element : outcome.elements) {
    out << "\n    <" << element.name << "> " << element.start << " to " << element.end;
  }
  if (outcome.unfinished) {
    out << "\n  unfinished <" << outcome.unfinished->name << "> at " << outcome.unfinished->start;
  }
  if (outcome.blockEnd) out << "\n  block ended at " << *outcome.blockEnd;
  out << "\n  then count " << outcome.finalCount << ", position " << outcome.finalPosition;
  if (outcome.failure) {
    out << ", failed at " << (outcome.failureOffset ? std::to_string(*outcome.failureOffset) : "-")
        << ": " << *outcome.failure;
  }
  return out;
}

}  // namespace zb_test
