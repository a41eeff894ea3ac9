#pragma once

// What zvimport knows of the request file it checked, so that it can tell
// afterwards whether the file the library read was the same one. The library
// opens the file without sharing, so zvimport cannot hold it open across the
// call; it notes the file's size, last-write time and a checksum of the bytes
// it checked, and compares them after the import.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zvimport {

struct FileFingerprint {
  int64_t size = 0;
  FILETIME lastWrite{};
  // Of the whole content; absent when zvimport did not read it.
  std::optional<uint64_t> checksum;
};

// A checksum of |bytes| (64-bit FNV-1a): a changed byte changes it.
uint64_t ContentChecksum(std::string_view bytes);

// The size and last-write time of the file at |path|, and with |bytes| (what
// was read of it) their checksum; nothing when the file cannot be asked.
std::optional<FileFingerprint> FingerprintOf(const std::wstring& path,
                                             const std::optional<std::string_view>& bytes);

// What differs between |before| and the file at |path| now, in words ("its
// size", "its last-write time", "its content", "it is gone"); empty when
// nothing does. The content is read again only when size and time agree.
std::string DescribeChange(const FileFingerprint& before, const std::wstring& path);

}  // namespace zvimport
