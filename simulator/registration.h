#pragma once

// The separate product's registration as a COM local server, below
// HKEY_CLASSES_ROOT:
//   CLSID\{service} and CLSID\{application}, each with LocalServer32 naming
//     the program (the application also with its ProgID keys);
//   "Zentavo.Application" with CLSID and CurVer, and "Zentavo.Application.1"
//     with CLSID;
//   the type library embedded in the program (TypeLib\{library}), and
//   Interface\{iid} for both interfaces, whose ProxyStubClsid32 is the
//   system's type-library marshaller.

#include <windows.h>

#include <string>
#include <vector>

namespace zsim {

// The version identifier that "Zentavo.Application\CurVer" names.
inline constexpr wchar_t kRegisteredVersionProgId[] = L"Zentavo.Application.1";

// Registers |programPath|, whose first TYPELIB resource is the SDK's type
// library; registering again rewrites the same keys. Empty on success, or
// what failed.
std::wstring RegisterProductServer(const std::wstring& programPath);

// Removes every key that RegisterProductServer writes; whatever is missing
// already counts as removed. Empty on success, or what failed.
std::wstring UnregisterProductServer();

// The top keys of the registration, below HKEY_CLASSES_ROOT, each of which
// RegisterProductServer makes and UnregisterProductServer removes whole.
std::vector<std::wstring> ProductRegistrationKeys();

}  // namespace zsim
