#pragma once

// Keeps the process's current folder across something that moves it, such
// as the system's file dialogs, which leave it in the folder the user chose.
// The host's relative paths, and its DLL search, resolve against that folder,
// so a library call must leave it where it found it.

#include <windows.h>

#include <memory>

namespace zb {

class CurrentFolderKeeper {
 public:
  // Remembers the current folder. When it cannot be read, or memory for it
  // runs out, saved() is false and nothing is restored.
  CurrentFolderKeeper() noexcept;
  CurrentFolderKeeper(const CurrentFolderKeeper&) = delete;
  CurrentFolderKeeper& operator=(const CurrentFolderKeeper&) = delete;
  // Makes the remembered folder current again; keeps the caller's last error.
  ~CurrentFolderKeeper();

  bool saved() const noexcept { return folder_ != nullptr; }

 private:
  std::unique_ptr<wchar_t[]> folder_;
};

}  // namespace zb
