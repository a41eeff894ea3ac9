#pragma once

// Where the chunks of a request document lie in its source, as the first
// pass over the document found them, so that the second pass can cut the
// same chunks without searching for them again.
//
// Chunks follow one another without a gap: each begins where the one before
// ended (the first behind the header) and ends behind its last element's
// closing tag, so one offset a chunk tells them all: some 8 bytes for every
// 100 elements, about 1 MiB for a file of 2 GiB in elements of 160 bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace zb {

// The elements of every planned chunk but the last.
inline constexpr int32_t kPlannedChunkElements = 100;

// What a reader of the plan throws when the source ends before the bytes the
// plan says are there: its data changed since the plan was drawn.
inline constexpr char kPlannedBytesMissing[] = "Internal error: Unable to read input file.";

struct RequestChunkPlan {
  // The header, as the chunker read it; it opens every chunk.
  std::string header;
  // Where the first chunk's bytes begin: behind the header.
  int64_t elementsStart = 0;
  // Where each chunk's bytes end: behind its last element.
  std::vector<int64_t> chunkEnds;
  // The elements of the last chunk (every other holds 100); when it holds
  // fewer, the read that cut it met the end of the request block.
  int32_t lastChunkElements = 0;
  // Where the reading of the document ends: behind the byte after the name
  // of the block's end tag.
  int64_t readEnd = 0;
};

}  // namespace zb
