#pragma once

#include "session/import_progress.h"
#include "session/import_terms.h"

namespace zb {

// Imports the request document |requestText| (null counts as empty) into the
// company open in the product. The text reaches the product unchanged; a text
// that is not valid UTF-16 is refused. As RunImport otherwise.
void ImportText(const ImportTerms& terms, const wchar_t* requestText,
                const ImportProgress& progress, wchar_t** responses);

}  // namespace zb
