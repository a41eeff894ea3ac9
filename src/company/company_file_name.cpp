#include "company/company_file_name.h"

#include <cwchar>

namespace zb {
namespace {

constexpr std::size_t kExtensionLength = sizeof(kCompanyFileExtension) / sizeof(wchar_t) - 1;

// Folds ASCII letters only: enough for the extension, and no locale or code
// page can change what it matches.
wchar_t AsciiLower(wchar_t c) noexcept { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; }

bool EndsWithExtension(const wchar_t* path, std::size_t length) noexcept {
  const wchar_t* tail = path + length - kExtensionLength;
  for (std::size_t i = 0; i < kExtensionLength; ++i) {
    if (AsciiLower(tail[i]) != kCompanyFileExtension[i]) return false;
  }
  return true;
}

}  // namespace

bool EnsureCompanyFileExtension(wchar_t* path, std::size_t capacity) noexcept {
  const std::size_t length = wcsnlen(path, capacity);
  if (length == capacity) return false;  // not even terminated
  if (length > kExtensionLength && EndsWithExtension(path, length)) return true;
  if (capacity - length < kExtensionLength + 1) return false;
  wmemcpy(path + length, kCompanyFileExtension, kExtensionLength + 1);
  return true;
}

}  // namespace zb
