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

namespace zvimport {

struct FileFingerprint {
  int64_t size = 0;
  FILETIME lastWrite{};
  // Of the whole content; absent when zvimport did not read it.
  std::optional<uint64_t> checksum;
};

// The size and last-write time of |file|, open for reading, with
// |checksum| (of what was read of it, when it was read); nothing when the
// file cannot be asked.
std::optional<FileFingerprint> FingerprintOf(HANDLE file, std::optional<uint64_t> checksum);

// The same of the file at |path|.
std::optional<FileFingerprint> FingerprintOf(const std::wstring& path,
                                             std::optional<uint64_t> checksum);

// What differs between |before| and the file at |path| now, in words ("its
// size", "its last-write time", "its content", "it is gone"); empty when
// nothing does. The content is read again only when size and time agree.
std::string DescribeChange(const FileFingerprint& before, const std::wstring& path);

}  // namespace zvimport
