#pragma once

// ZentavoBridge.dll bound the way any host binds it: LoadLibrary and
// GetProcAddress with the decorated names of the public header. This is the
// one binding of the DLL in the tree: zvimport, the tests and the benchmarks
// call the exports through it only, so what they see of them is what a host
// gets. (Some of them link pieces of the library besides, for what they look
// at below the exports: zvimport's document check and status probe, the
// tests of those pieces.)

#include <windows.h>
// After windows.h, which it needs.
#include <oleauto.h>

#include <optional>
#include <string>

#include "ZentavoBridge.h"
#include "platform/scoped_resource.h"
#include "system_error_text.h"
#include "text/owned_bstr.h"

namespace zvimport {

enum BridgeExport : unsigned {
  kCreateNewCompanyFile = 1,
  kExportFileToDesktop = 2,
  kExportXMLToDesktop = 4,
  kGetErrorInfo = 8,
  kGetImportReport = 16,
  kAllExports = 31,
};

// The export |name| of |module| as a |Function|; null when it has none.
template <typename Function>
Function ExportOf(HMODULE module, const char* name) {
  // FARPROC is a placeholder type; go through a plain function pointer.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class BridgeLibrary {
 public:
  // Loads |path| and binds the exports named in |wanted| (a set of
  // BridgeExport). On failure error() says what went wrong and names the
  // first missing export; every export then stays null.
  explicit BridgeLibrary(const std::wstring& path, unsigned wanted = kAllExports)
      : module_(LoadLibraryW(path.c_str())) {
    if (!module_) {
      const DWORD error = GetLastError();
      error_ = L"cannot load the library '" + path + L"': " + SystemErrorText(error);
      return;
    }
    const bool bound =
        (!(wanted & kCreateNewCompanyFile) ||
         Bind(ZENTAVOBRIDGE_EXPORT_CREATE_NEW_COMPANY_FILE, createNewCompanyFile)) &&
        (!(wanted & kExportFileToDesktop) ||
         Bind(ZENTAVOBRIDGE_EXPORT_EXPORT_FILE_TO_DESKTOP, exportFileToDesktop)) &&
        (!(wanted & kExportXMLToDesktop) ||
         Bind(ZENTAVOBRIDGE_EXPORT_EXPORT_XML_TO_DESKTOP, exportXmlToDesktop)) &&
        (!(wanted & kGetErrorInfo) || Bind(ZENTAVOBRIDGE_EXPORT_GET_ERROR_INFO, getErrorInfo)) &&
        (!(wanted & kGetImportReport) ||
         Bind(ZENTAVOBRIDGE_EXPORT_GET_IMPORT_REPORT, getImportReport));
    if (!bound) {
      error_ = L"the library '" + path + L"' lacks the export " + missing_ +
               L"; it is not a ZentavoBridge.dll of this interface";
      createNewCompanyFile = nullptr;
      exportFileToDesktop = nullptr;
      exportXmlToDesktop = nullptr;
      getErrorInfo = nullptr;
      getImportReport = nullptr;
    }
  }
  BridgeLibrary(const BridgeLibrary&) = delete;
  BridgeLibrary& operator=(const BridgeLibrary&) = delete;

  bool ok() const { return error_.empty(); }
  const std::wstring& error() const { return error_; }
  // Null when the DLL could not be loaded.
  HMODULE module() const { return module_.get(); }

  // The file the system loaded, in full; empty when none was loaded.
  std::wstring LoadedPath() const {
    if (!module_) return L"";
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          GetModuleFileNameW(module_.get(), &path[0], static_cast<DWORD>(path.size()));
      if (length == 0) return L"";
      if (length < path.size()) {
        path.resize(length);
        return path;
      }
      path.resize(path.size() * 2);
    }
  }

  // GetErrorInfo's text for |code|, the BSTR it hands out freed here;
  // nothing when it handed out a null BSTR, which it never should.
  std::optional<std::wstring> Message(int code) const {
    zb::OwnedBstr message;
    getErrorInfo(code, message.put());
    if (!message) return std::nullopt;
    return zb::BstrText(message.get());
  }

  CreateNewCompanyFileFunction createNewCompanyFile = nullptr;
  ExportFileToDesktopFunction exportFileToDesktop = nullptr;
  ExportXMLToDesktopFunction exportXmlToDesktop = nullptr;
  GetErrorInfoFunction getErrorInfo = nullptr;
  GetImportReportFunction getImportReport = nullptr;

 private:
  template <typename Function>
  bool Bind(const char* name, Function& function) {
    function = ExportOf<Function>(module_.get(), name);
    if (!function) missing_.assign(name, name + std::char_traits<char>::length(name));
    return function != nullptr;
  }

  zb::ScopedLibrary module_;
  std::wstring error_;
  std::wstring missing_;
};

}  // namespace zvimport
