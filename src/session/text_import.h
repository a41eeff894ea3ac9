#pragma once

#include "session/required_version.h"

namespace zb {

// Imports the request document |requestText| (null counts as empty) into the
// company open in the product, without progress reports. The text reaches
// the product unchanged; a text that is not valid UTF-16 is refused. As
// ImportFile otherwise.
void ImportText(const RequiredVersion& required, const wchar_t* connectText1,
                const wchar_t* connectText2, const wchar_t* requestText,
                const wchar_t* progressLabel, wchar_t** responses);

}  // namespace zb
