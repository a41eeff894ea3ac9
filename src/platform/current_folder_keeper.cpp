#include "platform/current_folder_keeper.h"

#include <new>

namespace zb {

CurrentFolderKeeper::CurrentFolderKeeper() noexcept {
  // The folder may change between the two calls; a second round takes the
  // longer one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return;
    std::unique_ptr<wchar_t[]> folder(new (std::nothrow) wchar_t[needed]);
    if (!folder) return;
    const DWORD written = GetCurrentDirectoryW(needed, folder.get());
    if (written == 0) return;
    if (written < needed) {
      folder_ = std::move(folder);
      return;
    }
  }
}

CurrentFolderKeeper::~CurrentFolderKeeper() {
  if (!folder_) return;
  const DWORD lastError = GetLastError();
  SetCurrentDirectoryW(folder_.get());
  SetLastError(lastError);
}

}  // namespace zb
