#pragma once

// ZentavoBridge.dll bound the way any host binds it: LoadLibrary and
// GetProcAddress with the decorated names of the public header. zvimport
// never links the library itself, so what it shows is what a host gets.

#include <windows.h>

#include <string>

#include "ZentavoBridge.h"
#include "platform/scoped_resource.h"

namespace zvimport {

enum BridgeExport : unsigned {
  kCreateNewCompanyFile = 1,
  kExportFileToDesktop = 2,
  kExportXMLToDesktop = 4,
  kGetErrorInfo = 8,
};

class BridgeLibrary {
 public:
  // Loads |path| and binds the exports named in |wanted| (a set of
  // BridgeExport). On failure error() says what went wrong and names the
  // first missing export; the other exports stay null.
  BridgeLibrary(const std::wstring& path, unsigned wanted);
  BridgeLibrary(const BridgeLibrary&) = delete;
  BridgeLibrary& operator=(const BridgeLibrary&) = delete;

  bool ok() const { return error_.empty(); }
  const std::wstring& error() const { return error_; }

  // GetErrorInfo's text for |code|; the BSTR it hands out is freed here.
  std::wstring Message(int code) const;

  CreateNewCompanyFileFunction createNewCompanyFile = nullptr;
  ExportFileToDesktopFunction exportFileToDesktop = nullptr;
  ExportXMLToDesktopFunction exportXmlToDesktop = nullptr;
  GetErrorInfoFunction getErrorInfo = nullptr;

 private:
  zb::ScopedLibrary module_;
  std::wstring error_;
};

// ZentavoBridge.dll in the folder of the running program.
std::wstring DefaultBridgePath();

}  // namespace zvimport
