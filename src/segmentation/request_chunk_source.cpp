/*
 * Hands out the chunker's text whole as the body, with header and trailer left empty.
 */
#include "segmentation/request_chunk_source.h"

namespace zb {

bool ChunkerChunkSource::ReadNextChunk(RequestChunkPieces& chunk) {
  if (!chunker_.ReadNextChunk(text_)) return false;
  chunk = RequestChunkPieces{std::string_view(), text_, std::string_view(), {}};
  return true;
}

}  // namespace zb
