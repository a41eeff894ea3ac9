#include "session/import_road.h"

#include <oleauto.h>

#include "platform/failures.h"
#include "segmentation/xml_chunker.h"
#include "session/import_session.h"

namespace zb {

namespace {

// A null slot receives nothing.
void HandOverEmptyResponses(wchar_t** slot) {
  if (!slot) return;
  BSTR text = SysAllocString(L"");
  if (!text) ThrowMemoryException();
  *slot = text;
}

}  // namespace

void RunImport(const ImportTerms& terms, XmlChunkerInput& source, UINT codePage,
               const ImportProgress& progress, wchar_t** responses) {
  {
    XmlChunker chunker(source);
    chunker.ReadHeader();
    ImportSession(terms, chunker, codePage, progress);
  }
  HandOverEmptyResponses(responses);
}

}  // namespace zb
