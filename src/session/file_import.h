#pragma once

#include "session/import_progress.h"
#include "session/import_terms.h"

namespace zb {

// Imports the request document in the file at |requestPath| into the company
// open in the product. A file that is marked as UTF-8 (byte order mark or XML
// declaration) is decoded as UTF-8, any other in the ANSI code page. As
// RunImport otherwise.
void ImportFile(const ImportTerms& terms, const wchar_t* requestPath,
                const ImportProgress& progress, wchar_t** responses);

}  // namespace zb
