#include "session/import_road.h"

#include <oleauto.h>

#include "platform/failures.h"
#include "segmentation/planned_chunk_reader.h"
#include "segmentation/planned_wide_text_reader.h"
#include "segmentation/request_chunk_plan.h"
#include "segmentation/request_document_scan.h"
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

// The first pass, then the session over the chunks of |SecondPass|, a
// reader of the plan over |source|.
template <typename SecondPass, typename Source>
void RunTwoPasses(const ImportTerms& terms, Source& source, RequestEncodingChoice* encoding,
                  const ImportProgress& progress, wchar_t** responses) {
  ImportRecord* const record = progress.record;
  if (record) record->Enter(ImportStep::Reading);
  DocumentScanPlace place;
  // Where the chunks lie, so that the second pass cuts them without
  // searching the document again.
  RequestChunkPlan plan;
  try {
    ScanRequestDocument(source, encoding, record ? &place : nullptr, &plan);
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
    SecondPass chunks(source, plan);
    if (record) record->ChunksIn(codePage);
    try {
      chunks.ReadHeader();
      ImportSession(terms, chunks, codePage, progress);
    } catch (...) {
      if (record) record->NoteFailedRead(chunks.GetCount());
      throw;
    }
  }
  HandOverEmptyResponses(responses);
}

}  // namespace

void RunImport(const ImportTerms& terms, XmlWindowedChunkerInput& source,
               RequestEncodingChoice* encoding, const ImportProgress& progress,
               wchar_t** responses) {
  RunTwoPasses<PlannedChunkReader>(terms, source, encoding, progress, responses);
}

void RunImport(const ImportTerms& terms, XmlWideTextChunkerInput& source,
               const ImportProgress& progress, wchar_t** responses) {
  RunTwoPasses<PlannedWideTextReader>(terms, source, nullptr, progress, responses);
}

}  // namespace zb
