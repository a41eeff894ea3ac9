#pragma once

// What the request elements of chunks found sound add to a check's report,
// gathered a chunk at a time, on whichever thread verified them, and added
// up in document order.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "request_check.h"
#include "segmentation/xml_chunker.h"

namespace zvimport {

struct ElementCount {
  std::vector<ElementTally> kinds;  // in the order they first appear
  int64_t elements = 0;
  int64_t chunks = 0;
  int64_t largestChunkBytes = 0;

  // One chunk of |chunkBytes|, whose elements are |elements|.
  void AddChunk(const std::vector<zb::ElementSpan>& elements, size_t chunkBytes);
  // What |later| counted, which comes after everything counted here.
  void Add(const ElementCount& later);
  // Adds it all to |report|, after what the report counts already.
  void AddTo(CheckReport& report) const;
};

}  // namespace zvimport
