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

#include <optional>
#include <string>
#include <vector>

namespace zsim {

// The version identifier that "Zentavo.Application\CurVer" names.
inline constexpr wchar_t kRegisteredVersionProgId[] = L"Zentavo.Application.1";

// What names another program than |programPath| as the product's server
// (or as the file of its type library), as the registry holds it; nullopt
// when nothing does.
std::optional<std::wstring> ForeignRegistration(const std::wstring& programPath);

// Registers |programPath|, whose first TYPELIB resource is the SDK's type
// library; registering again rewrites the same keys. A registration of
// another server is replaced only with |replaceForeign|; otherwise nothing is
// written and the error names that server. Empty on success, or what failed.
std::wstring RegisterProductServer(const std::wstring& programPath, bool replaceForeign);

// Removes the keys that RegisterProductServer writes, as far as they are
// |programPath|'s: a class or type library registered to another program
// stays, and so do the names and interfaces that its registration shares,
// all listed in |kept|. Whatever is missing already counts as removed.
// Empty on success, or what failed.
std::wstring UnregisterProductServer(const std::wstring& programPath, std::wstring& kept);

// The top keys of the registration, below HKEY_CLASSES_ROOT, each of which
// RegisterProductServer makes and UnregisterProductServer removes whole.
std::vector<std::wstring> ProductRegistrationKeys();

}  // namespace zsim
