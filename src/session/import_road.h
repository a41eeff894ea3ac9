#pragma once

// The road that both imports take once their byte source is made: a first
// pass over the whole document, then chunker and header, the session with
// the product, and the hand-over of the responses.

#include <windows.h>

#include "segmentation/request_encoding.h"
#include "segmentation/xml_chunker_input.h"
#include "segmentation/xml_wide_text_chunker_input.h"
#include "session/import_progress.h"
#include "session/import_terms.h"

namespace zb {

// Reads the whole document in |source| (borrowed, standing at the document's
// first byte) once, before the session starts, so that a damaged document
// fails before anything of it is submitted, with what the chunker would have
// thrown on the way; the product is not asked for anything then. |encoding|
// says how a file's bytes are read (null for bytes that are UTF-8 by making);
// that pass may turn a declared UTF-8 into the ANSI code page.
// Then reads the header again, runs the import session on |terms| with
// |progress|, and on
// completion puts a new BSTR into |responses| when given: always the empty
// text, since the product's answers to the document are not kept, or null
// when memory ran out for it (the import still succeeded). On failure
// an exception leaves after the chunker and the session are wound down, and
// |responses| is untouched; the caller's source goes after that.
void RunImport(const ImportTerms& terms, XmlWindowedChunkerInput& source,
               RequestEncodingChoice* encoding, const ImportProgress& progress,
               wchar_t** responses);

// The same for the host's text, whose second pass takes each chunk's
// elements from the host's own UTF-16 text instead of converting them
// twice more.
void RunImport(const ImportTerms& terms, XmlWideTextChunkerInput& source,
               const ImportProgress& progress, wchar_t** responses);

}  // namespace zb
