#pragma once

// What an import's two passes make of one document, in the terms of
// ChunkingOutcome: the first pass over the whole document, and, when it
// found no damage, the chunks cut where it found them. Without the spans of
// the elements, which the second pass does not look for: compare with
// WithoutSpans of a single pass's outcome. Free of any test framework, so
// that the fuzz targets use it too.

#include <string>

#include "platform/failures.h"
#include "segmentation/planned_chunk_reader.h"
#include "segmentation/request_chunk_plan.h"
#include "segmentation/request_document_scan.h"
#include "segmentation/xml_chunker_input.h"
#include "support/chunking_outcome.h"

namespace zb_test {

// |source| stands at the document's first byte; |encoding| as for
// ScanRequestDocument. A failure of the first pass leaves no chunk.
inline ChunkingOutcome ChunkInTwoPasses(zb::XmlWindowedChunkerInput& source,
                                        zb::RequestEncodingChoice* encoding = nullptr) {
  ChunkingOutcome outcome;
  zb::RequestChunkPlan plan;
  zb::DocumentScanPlace place;
  try {
    zb::ScanRequestDocument(source, encoding, &place, &plan);
  } catch (const zb::NarrowFailure& failure) {
    outcome.failure = failure.text;
    outcome.failureOffset = failure.byteOffset;
    outcome.finalCount = place.attempts;
    return outcome;
  }
  zb::PlannedChunkReader reader(source, plan);
  try {
    reader.ReadHeader();
    outcome.header = reader.header();
    zb::RequestChunkPieces pieces;
    while (reader.ReadNextChunk(pieces)) {
      std::string chunk(pieces.header);
      chunk.append(pieces.body.data(), pieces.body.size());
      chunk.append(pieces.trailer.data(), pieces.trailer.size());
      outcome.chunks.push_back(std::move(chunk));
      outcome.counts.push_back(reader.GetCount());
      outcome.percents.push_back(source.GetPercentRead());
    }
  } catch (const zb::NarrowFailure& failure) {
    outcome.failure = failure.text;
    outcome.failureOffset = failure.byteOffset;
  }
  outcome.finalCount = reader.GetCount();
  outcome.finalPosition = source.GetPosition();
  return outcome;
}

// |outcome| without what only the chunker itself tells: where it found the
// elements and the block's end.
inline ChunkingOutcome WithoutSpans(ChunkingOutcome outcome) {
  outcome.elements.clear();
  outcome.unfinished.reset();
  outcome.blockEnd.reset();
  return outcome;
}

// Whether |twoPasses| is what an import's two passes must make of a
// document that one reading by the chunker made |onePass| of: where it is
// damaged, the same failure at the same offset and no chunk at all; else the
// same chunks, counts, percents and end.
inline bool AgreesWithOnePass(const ChunkingOutcome& twoPasses, const ChunkingOutcome& onePass) {
  if (onePass.failure) {
    return twoPasses.chunks.empty() && twoPasses.failure == onePass.failure &&
           twoPasses.failureOffset == onePass.failureOffset;
  }
  return twoPasses == WithoutSpans(onePass);
}

}  // namespace zb_test
