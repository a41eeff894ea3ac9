#pragma once

// A request file for one test: written into the temporary folder when made,
// removed again when it goes.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/file_bytes.h"

namespace zb_test {

class TempFile {
 public:
  explicit TempFile(const std::string& bytes, const wchar_t* suffix = L".xml") {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    static int serial = 0;
    path_ = std::wstring(folder) + L"zb_import_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(++serial) + suffix;
    EXPECT_TRUE(WriteBytes(path_, bytes));
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { DeleteFileW(path_.c_str()); }

  const std::wstring& path() const { return path_; }
  // For the exports, which take the path as a mutable string.
  wchar_t* c_path() { return &path_[0]; }

 private:
  std::wstring path_;
};

}  // namespace zb_test
