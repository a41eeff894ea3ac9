#include "segmentation/request_file_opener.h"

#include <utility>

namespace zb {

OpenedRequestFile OpenRequestFile(const wchar_t* path, DWORD shareMode, DWORD flags) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {ScopedFileHandle(), RequestFileOpening::CannotOpen};
  }
  // Without the quality of service flags a pipe's server may impersonate
  // the caller in full; with them it may only learn who the caller is.
  ScopedFileHandle file(CreateFileW(
      path, GENERIC_READ, shareMode, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL | flags | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  if (!file) return {std::move(file), RequestFileOpening::CannotOpen};
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    return {ScopedFileHandle(), RequestFileOpening::NotAFile};
  }
  return {std::move(file), RequestFileOpening::Opened};
}

}  // namespace zb
