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
                         DocumentScanPlace* place) {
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
      RequestChunk chunk;
      while (chunker.ReadNextChunk(chunk)) {
        if (checking) {
          const size_t headerSize = chunker.header().size();
          const std::string_view elements(chunk.data() + headerSize,
                                          chunk.size() - headerSize - kChunkTrailer.size());
          checking = CheckUtf8(elements, elementsAt, *encoding);
        }
        elementsAt = source.GetPosition();
        if (place) *place = {0, elementsAt, chunker.GetCount()};
      }
    } catch (...) {
      if (place) place->attempts = chunker.GetCount();
      throw;
    }
  }
  source.Rewind();
  source.Skip(start);
}

}  // namespace zb
