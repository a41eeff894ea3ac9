#include "session/import_road.h"

#include <oleauto.h>

#include "platform/failures.h"
#include "segmentation/request_document_scan.h"
#include "segmentation/xml_chunker.h"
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
  ScanRequestDocument(source, encoding);
  const UINT codePage = encoding ? ChunkCodePage(*encoding) : CP_UTF8;
  {
    XmlChunker chunker(source);
    chunker.ReadHeader();
    ImportSession(terms, chunker, codePage, progress);
  }
  HandOverEmptyResponses(responses);
}

}  // namespace zb
