/*
 * Loads the bridge DLL and looks up the exports that the caller asks for by bit. A failure is kept
 * as text in error_ instead of being thrown, and a missing export clears every function pointer,
 * so a caller checks for the error before using any of them. Message needs the error-text export
 * to be bound. DefaultBridgePath gives the path of the DLL beside the running program.
 */
#include "bridge_library.h"

#include "console_output.h"
#include "text/owned_bstr.h"

namespace zvimport {

namespace {

// The template takes the type from the member it fills, so the cast matches the declared
// signature. A missing export leaves null there.
template <typename Function>
bool Bind(HMODULE module, const char* name, Function& function) {
  // FARPROC is a placeholder type; go through a plain function pointer.
  function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  return function != nullptr;
}

}  // namespace

BridgeLibrary::BridgeLibrary(const std::wstring& path, unsigned wanted)
    : module_(LoadLibraryW(path.c_str())) {
  if (!module_) {
    // Read at once, since building the message makes calls that can replace the thread's last
    // error.
    const DWORD error = GetLastError();
    error_ = L"cannot load the library '" + path + L"': " + SystemErrorText(error);
    return;
  }
  // The exports have different function types, so each row brings a small function that binds its
  // own member.
  struct Wanted {
    unsigned bit;
    const char* name;
    bool (*bind)(BridgeLibrary&, HMODULE, const char*);
  };
  const Wanted exports[] = {
      {kCreateNewCompanyFile, ZENTAVOBRIDGE_EXPORT_CREATE_NEW_COMPANY_FILE,
       [](BridgeLibrary& self, HMODULE m, const char* n) {
         return Bind(m, n, self.createNewCompanyFile);
       }},
      {kExportFileToDesktop, ZENTAVOBRIDGE_EXPORT_EXPORT_FILE_TO_DESKTOP,
       [](BridgeLibrary& self, HMODULE m, const char* n) {
         return Bind(m, n, self.exportFileToDesktop);
       }},
      {kExportXMLToDesktop, ZENTAVOBRIDGE_EXPORT_EXPORT_XML_TO_DESKTOP,
       [](BridgeLibrary& self, HMODULE m, const char* n) {
         return Bind(m, n, self.exportXmlToDesktop);
       }},
      {kGetErrorInfo, ZENTAVOBRIDGE_EXPORT_GET_ERROR_INFO,
       [](BridgeLibrary& self, HMODULE m, const char* n) { return Bind(m, n, self.getErrorInfo); }},
  };
  for (const Wanted& entry : exports) {
    if (!(wanted & entry.bit)) continue;
    if (!entry.bind(*this, module_.get(), entry.name)) {
      const std::string name = entry.name;
      error_ = L"the library '" + path + L"' lacks the export " +
               std::wstring(name.begin(), name.end()) +
               L"; it is not a ZentavoBridge.dll of this interface";
      // Pointers bound in earlier rounds are cleared as well, so a failed load leaves no
      // half-usable library.
      createNewCompanyFile = nullptr;
      exportFileToDesktop = nullptr;
      exportXmlToDesktop = nullptr;
      getErrorInfo = nullptr;
      return;
    }
  }
}

// Calls through getErrorInfo without a check, so kGetErrorInfo must have been among the wanted
// bits and the load must have succeeded. The text arrives in the holder, which frees it after the
// copy is made.
std::wstring BridgeLibrary::Message(int code) const {
  zb::OwnedBstr message;
  getErrorInfo(code, message.put());
  return zb::BstrText(message.get());
}

std::wstring DefaultBridgePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A path that does not fit is cut and the buffer's full size returned, so only a smaller
    // length means success. The buffer then doubles, from 260 to 520 and so on.
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    // Without the program's path the bare name is left to the system's own DLL search.
    if (length == 0) return L"ZentavoBridge.dll";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  // The cut keeps the slash: "C:\Tools\zvimport.exe" becomes "C:\Tools\ZentavoBridge.dll".
  const size_t slash = path.find_last_of(L"\\/");
  return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) +
         L"ZentavoBridge.dll";
}

}  // namespace zvimport
