#pragma once

// The built DLL for a test, bound through zvimport's binding, the tree's one
// binding of the DLL: LoadLibrary and the decorated export names of the
// public header, as a host binds it.

#include <string>

#include "bridge_library.h"

namespace zb_test {

using zvimport::ExportOf;

inline std::wstring BinPath(const wchar_t* file) { return std::wstring(ZB_BIN_DIR) + L"/" + file; }

// |file| from the build's bin folder, with all four exports bound.
class BridgeDll : public zvimport::BridgeLibrary {
 public:
  explicit BridgeDll(const wchar_t* file = L"ZentavoBridge.dll")
      : BridgeLibrary(BinPath(file), zvimport::kAllExports) {}

  bool loaded() const { return ok(); }
};

}  // namespace zb_test
