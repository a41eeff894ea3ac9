#pragma once

// A file's bytes read whole, and bytes written as a whole file, for tests
// that set up documents or read what a program wrote.

#include <windows.h>

#include <string>

#include "platform/scoped_resource.h"

namespace zb_test {

// Every byte of the file at |path|, read while others may still write to it;
// empty when it cannot be opened.
inline std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  zb::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
    bytes.append(buffer, read);
  }
  return bytes;
}

// Replaces the file at |path| with |bytes|; false when not all were written.
inline bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  zb::ScopedFileHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  return file &&
         WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace zb_test
