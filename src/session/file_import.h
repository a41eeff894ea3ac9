#pragma once

#include "session/import_progress.h"
#include "session/import_terms.h"

namespace zb {

// Imports the request document in the file at |requestPath| into the company
// open in the product. The file's byte order mark, or else the encoding its
// XML declaration names, says how its bytes are read (ChooseRequestEncoding);
// a file that names none, or none that is known, is read in the ANSI code
// page, and so is one that declares UTF-8 but is not. An encoding that
// cannot be cut into requests fails with a message naming it, before
// anything is submitted. As RunImport otherwise.
void ImportFile(const ImportTerms& terms, const wchar_t* requestPath,
                const ImportProgress& progress, wchar_t** responses);

}  // namespace zb
