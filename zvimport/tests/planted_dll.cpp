// Stands in for a DLL of unknown origin dropped beside a program under the
// name of a system DLL: loaded, it leaves a mark beside itself; its exports
// (those of the version library and of the XML reader) refuse everything.

#include <windows.h>

#include <string>

#include "platform/scoped_resource.h"

extern "C" {

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(self, path, MAX_PATH);
  const zb::ScopedFileHandle mark(CreateFileW((std::wstring(path) + L".loaded").c_str(),
                                              GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                              nullptr));
  return TRUE;
}

DWORD WINAPI PlantedGetFileVersionInfoSizeW(LPCWSTR, LPDWORD) { return 0; }
BOOL WINAPI PlantedGetFileVersionInfoW(LPCWSTR, DWORD, DWORD, LPVOID) { return FALSE; }
BOOL WINAPI PlantedVerQueryValueW(LPCVOID, LPCWSTR, LPVOID*, PUINT) { return FALSE; }
HRESULT WINAPI PlantedCreateXmlReader(const IID*, void**, void*) { return E_FAIL; }

}  // extern "C"
