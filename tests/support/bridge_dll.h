#pragma once

// Binds the built DLL the way a host does: LoadLibrary and the decorated
// export names of the public header.

#include <oleauto.h>
#include <windows.h>

#include <string>

#include "ZentavoBridge.h"

namespace zb_test {

inline std::wstring BinPath(const wchar_t* file) { return std::wstring(ZB_BIN_DIR) + L"/" + file; }

template <typename Function>
Function ExportOf(HMODULE module, const char* name) {
  // FARPROC is a placeholder type; go through a plain function pointer.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The DLL loaded for one test, and its four exports.
class BridgeDll {
 public:
  explicit BridgeDll(const wchar_t* file = L"ZentavoBridge.dll")
      : module_(LoadLibraryW(BinPath(file).c_str())) {
    if (!module_) return;
    createNewCompanyFile = ExportOf<CreateNewCompanyFileFunction>(
        module_, ZENTAVOBRIDGE_EXPORT_CREATE_NEW_COMPANY_FILE);
    exportFileToDesktop =
        ExportOf<ExportFileToDesktopFunction>(module_, ZENTAVOBRIDGE_EXPORT_EXPORT_FILE_TO_DESKTOP);
    exportXmlToDesktop =
        ExportOf<ExportXMLToDesktopFunction>(module_, ZENTAVOBRIDGE_EXPORT_EXPORT_XML_TO_DESKTOP);
    getErrorInfo = ExportOf<GetErrorInfoFunction>(module_, ZENTAVOBRIDGE_EXPORT_GET_ERROR_INFO);
  }
  BridgeDll(const BridgeDll&) = delete;
  BridgeDll& operator=(const BridgeDll&) = delete;
  ~BridgeDll() {
    if (module_) FreeLibrary(module_);
  }

  HMODULE module() const { return module_; }
  bool loaded() const {
    return module_ && createNewCompanyFile && exportFileToDesktop && exportXmlToDesktop &&
           getErrorInfo;
  }

  // GetErrorInfo's text for |code|, freeing the BSTR it hands out.
  std::wstring Message(int code) const {
    wchar_t* message = nullptr;
    getErrorInfo(code, &message);
    std::wstring text = message ? std::wstring(message, SysStringLen(message)) : L"<null>";
    SysFreeString(message);
    return text;
  }

  CreateNewCompanyFileFunction createNewCompanyFile = nullptr;
  ExportFileToDesktopFunction exportFileToDesktop = nullptr;
  ExportXMLToDesktopFunction exportXmlToDesktop = nullptr;
  GetErrorInfoFunction getErrorInfo = nullptr;

 private:
  HMODULE module_;
};

}  // namespace zb_test
