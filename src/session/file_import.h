#pragma once

#include "ZentavoBridge.h"
#include "session/required_version.h"

namespace zb {

// Imports the request document in the file at |requestPath| into the company
// open in the product. A file that is marked as UTF-8 (byte order mark or XML
// declaration) is decoded as UTF-8, any other in the ANSI code page. On
// completion |responses|, when given, receives a new BSTR; on failure an
// exception leaves after everything made has been released, and |responses|
// is untouched.
void ImportFile(const RequiredVersion& required, const wchar_t* connectText1,
                const wchar_t* connectText2, const wchar_t* requestPath,
                const wchar_t* progressLabel, ProgressCallback progress, wchar_t** responses);

}  // namespace zb
