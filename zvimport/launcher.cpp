// zvimport.exe: starts the program, zvimport_program.dll beside it, with the
// system folder as the only place its DLLs may come from.
//
// Whatever an executable imports is loaded before its first line runs, and
// the system's own DLLs may import more (Wine's user32 imports the version
// library), looked up in the program's folder first. A DLL dropped beside a
// downloaded kit under such a name would run before zvimport could restrict
// anything. So this executable imports nothing beyond kernel32 and the C
// runtime, restricts the search, and only then loads the program.

#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "exit_codes.h"

namespace {

using ProgramEntry = int(__cdecl*)(int, wchar_t**);

// Windows 7 has the call only with its security update; looked up, so that
// zvimport still starts without it, and then at least the current folder is
// left out.
bool RestrictDllSearch() {
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  const auto confine =
      reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (confine && confine(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
  SetDllDirectoryW(L"");
  return false;
}

// The program's full path: this executable's folder and its fixed name.
// False if the folder's path leaves no room for it.
bool ProgramPath(wchar_t (&path)[MAX_PATH * 4]) {
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return false;
  wchar_t* slash = nullptr;
  for (wchar_t* at = path; *at; ++at) {
    if (*at == L'\\' || *at == L'/') slash = at;
  }
  const wchar_t name[] = L"zvimport_program.dll";
  const size_t folder = slash ? static_cast<size_t>(slash - path) + 1 : 0;
  if (folder + sizeof(name) / sizeof(name[0]) > MAX_PATH * 4) return false;
  wcscpy(path + folder, name);
  return true;
}

// Its message text, without the line end the system puts after it.
void ReportFailure(const wchar_t* what, const wchar_t* path, DWORD error) {
  wchar_t text[512] = {};
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                 text, sizeof(text) / sizeof(text[0]), nullptr);
  for (size_t end = wcslen(text); end > 0 && (text[end - 1] == L'\r' || text[end - 1] == L'\n');
       --end) {
    text[end - 1] = L'\0';
  }
  fwprintf(stderr,
           L"zvimport: %ls %ls: error %lu%ls%ls\nzvimport: what to do: unpack the kit again, "
           L"with zvimport_program.dll beside zvimport.exe\n",
           what, path, static_cast<unsigned long>(error), text[0] ? L", " : L"", text);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool restricted = RestrictDllSearch();
  wchar_t path[MAX_PATH * 4] = {};
  if (!ProgramPath(path)) {
    ReportFailure(L"cannot find", L"zvimport_program.dll", ERROR_FILENAME_EXCED_RANGE);
    return zvimport::kExitFailed;
  }
  // Its imports from the system folder alone. Without the restricting call
  // that flag is unknown, and the full path is all that can be asked for.
  const HMODULE program =
      restricted ? LoadLibraryExW(path, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) : LoadLibraryW(path);
  if (!program) {
    ReportFailure(L"cannot load", path, GetLastError());
    return zvimport::kExitFailed;
  }
  const auto entry = reinterpret_cast<ProgramEntry>(
      reinterpret_cast<void (*)()>(GetProcAddress(program, "ZvimportMain")));
  if (!entry) {
    ReportFailure(L"cannot start", path, GetLastError());
    return zvimport::kExitFailed;
  }
  // The program stays loaded until the process ends: its console handler
  // and threads may still run while the process exits.
  return entry(argc, argv);
}
