#pragma once

// zvimport's own look at what an import needs, for the status command and
// after a failed import: the product asked the way the library asks it, and
// the DLL that zvimport loads.

#include <array>
#include <optional>
#include <string>

#include "outcome.h"

namespace zvimport {

// The main window, a request service of its own and the service's version,
// then the library's own account query in a session of its own on the open
// company. The calling thread must have initialised COM.
ProductFindings ProbeProduct(const std::array<short, 3>& required,
                             const std::optional<std::wstring>& connectText1,
                             const std::optional<std::wstring>& connectText2);

struct LibraryFindings {
  bool usable = false;       // loaded, with every export
  std::wstring path;         // as the system found it, or as asked for when not loaded
  std::wstring fileVersion;  // "1.0.0.0"; empty when it has no version record
  std::wstring error;        // why it is not usable
};

// Loads the DLL at |path| as an import would, and looks at it.
LibraryFindings ProbeLibrary(const std::wstring& path);

}  // namespace zvimport
