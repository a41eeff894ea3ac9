#pragma once

// A scratch folder for the files a test has the product create.

#include <windows.h>

#include <string>

namespace zb_test {

// A new, empty folder below the temporary folder, removed with all it holds.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::wstring& name = L"");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // Ends in a backslash.
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

bool FileExists(const std::wstring& path);

}  // namespace zb_test
