#include "segmentation/request_document_scan.h"

#include <string>
#include <string_view>

#include "platform/failures.h"
#include "segmentation/xml_chunker.h"
#include "text/narrow_widening.h"

namespace zb {

namespace {

bool ChecksUtf8(const RequestEncodingChoice* encoding) {
  return encoding != nullptr && encoding->form == RequestEncodingForm::CodePage &&
         encoding->codePage == kUtf8CodePage;
}

// The bytes |text|, which stand at |offset| in the document, as UTF-8; false
// once UTF-8 is no longer checked.
bool CheckUtf8(std::string_view text, int64_t offset, RequestEncodingChoice& encoding) {
  const size_t invalid = FindInvalidUtf8(text.data(), text.size());
  if (invalid == text.size()) return true;
  const int64_t at = offset + static_cast<int64_t>(invalid);
  if (encoding.reason != RequestEncodingReason::Declared) {
    throw NarrowFailure{kUnableToConvertInput, at};
  }
  FallBackToAnsi(encoding, at);
  return false;
}

}  // namespace

void ScanRequestDocument(XmlWindowedChunkerInput& source, RequestEncodingChoice* encoding,
                         DocumentScanPlace* place, RequestChunkPlan* plan) {
  const int64_t start = source.GetPosition();
  {
    XmlChunker chunker(source);
    try {
      chunker.ReadHeader();
      bool checking = ChecksUtf8(encoding);
      // The header opens every chunk; it stands at the start of the reading.
      if (checking) {
        checking = CheckUtf8(chunker.header(), start, *encoding);
      }
      // A chunk's elements lie together in the document, from where the
      // previous chunk stopped reading.
      int64_t elementsAt = source.GetPosition();
      if (place) *place = {0, elementsAt, 0};
      if (plan) {
        plan->header = chunker.header();
        plan->elementsStart = elementsAt;
        plan->chunkEnds.clear();
        plan->lastChunkElements = 0;
      }
      // Only bytes that are checked need to be kept; the rest is searched
      // for its landmarks alone.
      RequestChunk chunk;
      while (true) {
        const int32_t countBefore = chunker.GetCount();
        int64_t elementsEnd = 0;
        if (checking) {
          if (!chunker.ReadNextChunk(chunk)) break;
          const size_t headerSize = chunker.header().size();
          const std::string_view elements(chunk.data() + headerSize,
                                          chunk.size() - headerSize - kChunkTrailer.size());
          checking = CheckUtf8(elements, elementsAt, *encoding);
          elementsEnd = elementsAt + static_cast<int64_t>(elements.size());
          // Nothing more is checked: the rest need not be kept.
          if (!checking) RequestChunk().swap(chunk);
        } else if (!chunker.ScanNextChunk(elementsEnd)) {
          break;
        }
        if (plan) {
          plan->chunkEnds.push_back(elementsEnd);
          plan->lastChunkElements =
              chunker.GetCount() - countBefore - (chunker.blockEnded() ? 1 : 0);
        }
        elementsAt = source.GetPosition();
        if (place) *place = {0, elementsAt, chunker.GetCount()};
      }
      if (plan) plan->readEnd = source.GetPosition();
    } catch (...) {
      if (place) place->attempts = chunker.GetCount();
      throw;
    }
  }
  source.Rewind();
  source.Skip(start);
}

}  // namespace zb
