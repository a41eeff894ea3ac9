#pragma once

// The first of an import's two passes over its document: the whole document
// read once, by the chunker itself, before any of it is submitted, so that
// damage anywhere is refused while the company is still untouched.

#include <cstdint>

#include "segmentation/request_chunk_plan.h"
#include "segmentation/request_encoding.h"
#include "segmentation/xml_chunker_input.h"

namespace zb {

// Reads the document from where |source| stands to the end of its request
// block, as the import's chunker will, and throws the NarrowFailure the
// chunker throws on its damage. |encoding| (null for the host's text, whose
// UTF-8 is sound by making) is how the bytes are read; in UTF-8, every byte
// that a chunk carries is checked: in a file that only declared UTF-8, the
// first ill-formed one turns |encoding| into the ANSI code page
// (FallBackToAnsi) and the reading goes on; in one marked as UTF-8 it fails
// with "Interal error: Unable to convert input." at its offset. On return
// |source| stands where it stood before.
// Where a reading stood when it failed, for telling the damage's place.
struct DocumentScanPlace {
  // The chunker's element reads attempted by then (its GetCount).
  int32_t attempts = 0;
  // Where the elements of the chunk being gathered begin, and how many
  // elements the chunks before it held.
  int64_t chunkStart = -1;
  int32_t elementsBefore = 0;
};

// |place|, when not null, is kept up to date as the reading goes. |plan|,
// when not null, receives where the chunks lie, for the second pass
// (PlannedChunkReader); after a failure it holds nothing of use.
void ScanRequestDocument(XmlWindowedChunkerInput& source, RequestEncodingChoice* encoding,
                         DocumentScanPlace* place = nullptr, RequestChunkPlan* plan = nullptr);

}  // namespace zb
