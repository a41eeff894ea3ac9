#include "product/automation_class.h"

#include <cstring>

#include "platform/scoped_resource.h"
#include "product/desktop_sdk.h"
#include "text/temporary_conversions.h"

namespace zb {
namespace {

constexpr DWORD kKeyPathBytes = 1024;
constexpr DWORD kValueBytes = 128;

// One sub-key of HKEY_CLASSES_ROOT opened for reading, or nothing.
ScopedRegistryKey OpenClassesRootKey(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return ScopedRegistryKey();
  }
  return ScopedRegistryKey(key);
}

// Reads the key's default REG_SZ value as terminated text. The registry does
// not promise a terminator: a value stored without one is terminated here,
// and one that leaves no room for it counts as too long.
bool ReadDefaultText(const ScopedRegistryKey& key, char (&value)[kValueBytes]) {
  DWORD type = 0;
  DWORD size = kValueBytes;
  if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ || size > kValueBytes) {
    return false;
  }
  if (size == 0 || value[size - 1] != '\0') {
    if (size == kValueBytes) return false;
    value[size] = '\0';
  }
  return true;
}

// |base| (at most the buffer's room) followed by a backslash and |leaf|,
// bounded by the buffer.
void BuildKeyPath(char (&path)[kKeyPathBytes], const char* base, const char* leaf) {
  strncpy_s(path, kKeyPathBytes, base, kKeyPathBytes - 1);
  strcat_s(path, kKeyPathBytes, "\\");
  strcat_s(path, kKeyPathBytes, leaf);
}

}  // namespace

HRESULT ResolveAutomationClassId(CLSID* classId) {
  char path[kKeyPathBytes] = {};
  char currentVersion[kValueBytes] = {};
  char classIdText[kValueBytes] = {};

  BuildKeyPath(path, kZentavoAutomationProgId, "CurVer");
  const ScopedRegistryKey versionKey = OpenClassesRootKey(path);
  if (!versionKey || !ReadDefaultText(versionKey, currentVersion)) return E_FAIL;

  BuildKeyPath(path, currentVersion, "CLSID");
  const ScopedRegistryKey classKey = OpenClassesRootKey(path);
  if (!classKey || !ReadDefaultText(classKey, classIdText)) return E_FAIL;

  const NarrowToWideTemp wideText(classIdText);
  // A null text would parse as the null class and fail later, as if the
  // class could not be made; an unreadable entry is an unregistered class.
  if (!wideText.get()) return E_FAIL;
  return CLSIDFromString(const_cast<LPOLESTR>(wideText.get()), classId);
}

}  // namespace zb
