#include "session/import_road.h"

#include <oleauto.h>

#include "platform/failures.h"
#include "segmentation/request_document_scan.h"
#include "segmentation/xml_chunker.h"
#include "session/import_record.h"
#include "session/import_session.h"

namespace zb {

namespace {

// A null slot receives nothing. The import has succeeded by now: should
// memory run out for the string, the slot receives null rather than the
// import failing, since a host that retried a failed import would import
// everything a second time.
void HandOverEmptyResponses(wchar_t** slot) {
  if (slot) *slot = SysAllocString(L"");
}

}  // namespace

void RunImport(const ImportTerms& terms, XmlWindowedChunkerInput& source,
               RequestEncodingChoice* encoding, const ImportProgress& progress,
               wchar_t** responses) {
  ImportRecord* const record = progress.record;
  if (record) record->Enter(ImportStep::Reading);
  DocumentScanPlace place;
  try {
    ScanRequestDocument(source, encoding, record ? &place : nullptr);
  } catch (...) {
    // Where the first pass met the damage, for the report.
    if (record) {
      record->ChunksIn(encoding ? ChunkCodePage(*encoding) : CP_UTF8);
      record->NoteChunkStart(place.chunkStart);
      record->NoteElementsBeforeChunk(place.elementsBefore);
      record->NoteFailedRead(place.attempts);
    }
    throw;
  }
  const UINT codePage = encoding ? ChunkCodePage(*encoding) : CP_UTF8;
  {
    XmlChunker chunker(source);
    if (record) record->ChunksIn(codePage);
    try {
      chunker.ReadHeader();
      ImportSession(terms, chunker, codePage, progress);
    } catch (...) {
      // Which element a damaged document was read at, for the report.
      if (record) record->NoteFailedRead(chunker.GetCount());
      throw;
    }
  }
  HandOverEmptyResponses(responses);
}

}  // namespace zb
