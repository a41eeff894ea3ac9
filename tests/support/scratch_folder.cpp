/*
 * Makes a uniquely named folder under the temporary path, deletes it with its contents on
 * destruction, and tells whether a path exists.
 */
#include "support/scratch_folder.h"

#include <atomic>
#include <filesystem>
#include <system_error>

namespace zb_test {

ScratchFolder::ScratchFolder(const std::wstring& name) {
  // Two folders made in the same tick must not be one.
  static std::atomic<unsigned> made{0};
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  path_ = std::wstring(temp) + L"zb-company-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(made++) + name + L"\\";
  CreateDirectoryW(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() {
  // Passing an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(path_), ignored);
}

// True for folders too.
bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace zb_test
