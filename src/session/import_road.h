#pragma once

// The road that both imports take once their byte source is made: chunker
// and header, the session with the product, and the hand-over of the
// responses.

#include <windows.h>

#include "segmentation/xml_chunker_input.h"
#include "session/import_progress.h"
#include "session/import_terms.h"

namespace zb {

// Reads the document's header from |source| (borrowed; its chunks are in
// |codePage|), runs the import session on |terms| with |progress|, and on
// completion puts a new BSTR into |responses| when given: always the empty
// text, since the product's answers to the document are not kept, or null
// when memory ran out for it (the import still succeeded). On failure
// an exception leaves after the chunker and the session are wound down, and
// |responses| is untouched; the caller's source goes after that.
void RunImport(const ImportTerms& terms, XmlChunkerInput& source, UINT codePage,
               const ImportProgress& progress, wchar_t** responses);

}  // namespace zb
