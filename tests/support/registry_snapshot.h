#pragma once

// Registry keys below HKEY_CLASSES_ROOT written out whole (every subkey, and
// every value's name, type and bytes), for tests that must see a
// registration left exactly as it was.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/scoped_resource.h"

namespace zb_test {

namespace registry_snapshot_detail {

inline void AppendKey(HKEY parent, const std::wstring& path, std::wstring& text) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) {
    text += L"[" + path + L"] missing\n";
    return;
  }
  const zb::ScopedRegistryKey key(raw);
  text += L"[" + path + L"]\n";
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384] = {};
    DWORD nameLength = 16383;
    DWORD type = 0;
    std::vector<BYTE> data(65536);
    DWORD size = static_cast<DWORD>(data.size());
    if (RegEnumValueW(key.get(), index, name, &nameLength, nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS) {
      break;
    }
    text += L"  \"" + std::wstring(name, nameLength) + L"\" type " + std::to_wstring(type) + L":";
    for (DWORD at = 0; at < size; ++at) {
      wchar_t hex[4] = {};
      swprintf(hex, 4, L"%02X", data[at]);
      text += L" ";
      text += hex;
    }
    text += L"\n";
  }
  std::vector<std::wstring> subkeys;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256] = {};
    DWORD nameLength = 255;
    if (RegEnumKeyExW(key.get(), index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    subkeys.emplace_back(name, nameLength);
  }
  for (const std::wstring& subkey : subkeys) AppendKey(parent, path + L"\\" + subkey, text);
}

}  // namespace registry_snapshot_detail

// Each of |paths| below HKEY_CLASSES_ROOT, or "missing".
inline std::wstring ClassesRootSnapshot(const std::vector<std::wstring>& paths) {
  std::wstring text;
  for (const std::wstring& path : paths) {
    registry_snapshot_detail::AppendKey(HKEY_CLASSES_ROOT, path, text);
  }
  return text;
}

}  // namespace zb_test
