#include "file_version.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "platform/scoped_resource.h"

namespace zvimport {
namespace {

// A version resource opens with its length, its value's length and its type
// (three WORDs), the key "VS_VERSION_INFO" with its terminator, padding to a
// 32-bit boundary, then the fixed file information as its value.
constexpr wchar_t kVersionKey[] = L"VS_VERSION_INFO";
constexpr std::size_t kKeyOffset = 3 * sizeof(std::uint16_t);
constexpr std::size_t kKeyBytes = sizeof(kVersionKey);
constexpr std::size_t kValueOffset = (kKeyOffset + kKeyBytes + 3) & ~std::size_t{3};
constexpr DWORD kFixedInfoSignature = 0xFEEF04BD;
// RT_VERSION, which the headers spell in the build's character width.
const LPCWSTR kVersionType = MAKEINTRESOURCEW(16);

std::uint16_t WordAt(const unsigned char* bytes, std::size_t offset) {
  std::uint16_t word = 0;
  std::memcpy(&word, bytes + offset, sizeof word);
  return word;
}

BOOL CALLBACK TakeFirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
  // A numbered resource's name is its number; a named one's would not
  // outlive the enumeration, and a version resource is numbered.
  if (!IS_INTRESOURCE(name)) return TRUE;
  *reinterpret_cast<LPWSTR*>(found) = name;
  return FALSE;
}

}  // namespace

std::optional<std::wstring> FixedFileVersionText(const void* resource, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(resource);
  if (!bytes || size < kValueOffset + sizeof(VS_FIXEDFILEINFO)) return std::nullopt;
  const std::size_t length = WordAt(bytes, 0);
  const std::size_t valueLength = WordAt(bytes, sizeof(std::uint16_t));
  if (length > size || length < kValueOffset + sizeof(VS_FIXEDFILEINFO) ||
      valueLength < sizeof(VS_FIXEDFILEINFO)) {
    return std::nullopt;
  }
  if (std::memcmp(bytes + kKeyOffset, kVersionKey, kKeyBytes) != 0) return std::nullopt;
  VS_FIXEDFILEINFO info{};
  std::memcpy(&info, bytes + kValueOffset, sizeof info);
  if (info.dwSignature != kFixedInfoSignature) return std::nullopt;
  return std::to_wstring(HIWORD(info.dwFileVersionMS)) + L"." +
         std::to_wstring(LOWORD(info.dwFileVersionMS)) + L"." +
         std::to_wstring(HIWORD(info.dwFileVersionLS)) + L"." +
         std::to_wstring(LOWORD(info.dwFileVersionLS));
}

std::wstring FileVersionOf(const std::wstring& path) {
  const zb::ScopedLibrary image(LoadLibraryExW(
      path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (!image) return L"";
  LPWSTR name = nullptr;
  EnumResourceNamesW(image.get(), kVersionType, &TakeFirstName, reinterpret_cast<LONG_PTR>(&name));
  if (!name) return L"";
  const HRSRC found = FindResourceW(image.get(), name, kVersionType);
  if (!found) return L"";
  // A loaded resource lives as long as its module and is never freed.
  const HGLOBAL loaded = LoadResource(image.get(), found);
  const void* record = loaded ? LockResource(loaded) : nullptr;
  if (!record) return L"";
  return FixedFileVersionText(record, SizeofResource(image.get(), found)).value_or(L"");
}

}  // namespace zvimport
