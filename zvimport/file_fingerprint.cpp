/*
 * A file is recorded by its size, last-write time and, if the caller has one, a checksum of its
 * content, so that it can be compared with its later state. Taking a fingerprint never reads the
 * content: the checksum is passed in by whoever read the file. Only the comparison may read the
 * file through, and then just when size and time both agree.
 */
#include "file_fingerprint.h"

#include <string_view>
#include <vector>

#include "content_checksum.h"
#include "platform/scoped_resource.h"

namespace zvimport {

namespace {

// The file opened for reading, shared with every writer: only looked at.
zb::ScopedFileHandle OpenToLook(const std::wstring& path) {
  // Sharing reading, writing and deletion lets the open succeed while another program has the file
  // open for writing, and does not hinder such a program afterwards.
  return zb::ScopedFileHandle(CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

bool SizeAndTime(HANDLE file, int64_t& size, FILETIME& lastWrite) {
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(file, &length) || !GetFileTime(file, nullptr, nullptr, &lastWrite)) {
    return false;
  }
  size = length.QuadPart;
  return true;
}

std::optional<uint64_t> ChecksumOfFile(HANDLE file) {
  std::vector<char> block(1 << 20);
  ContentChecksum checksum;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &read, nullptr)) {
      return std::nullopt;
    }
    // A read that succeeds with 0 bytes marks the end of the file. Reading starts at the handle's
    // current position, so the handle must be freshly opened for the checksum to cover everything.
    if (read == 0) return checksum.Value();
    checksum.Add(std::string_view(block.data(), read));
  }
}

}  // namespace

std::optional<FileFingerprint> FingerprintOf(HANDLE file, std::optional<uint64_t> checksum) {
  FileFingerprint fingerprint;
  if (!SizeAndTime(file, fingerprint.size, fingerprint.lastWrite)) return std::nullopt;
  fingerprint.checksum = checksum;
  return fingerprint;
}

std::optional<FileFingerprint> FingerprintOf(const std::wstring& path,
                                             std::optional<uint64_t> checksum) {
  const zb::ScopedFileHandle file = OpenToLook(path);
  if (!file) return std::nullopt;
  return FingerprintOf(file.get(), checksum);
}

// Returns an empty string when no change is found, otherwise words naming the first difference.
// The tests run from cheap to costly.
std::string DescribeChange(const FileFingerprint& before, const std::wstring& path) {
  const zb::ScopedFileHandle file = OpenToLook(path);
  if (!file) return "it can no longer be opened";
  FileFingerprint now;
  if (!SizeAndTime(file.get(), now.size, now.lastWrite)) return "it can no longer be read";
  if (now.size != before.size) {
    return "its size (" + std::to_string(before.size) + " bytes when checked, " +
           std::to_string(now.size) + " now)";
  }
  // A new time counts as a change even if the bytes are the same.
  if (CompareFileTime(&now.lastWrite, &before.lastWrite) != 0) return "its last-write time";
  // Without an earlier checksum, equal size and time are all there is to go by.
  if (!before.checksum) return "";
  const std::optional<uint64_t> checksum = ChecksumOfFile(file.get());
  if (!checksum) return "it can no longer be read";
  return *checksum == *before.checksum ? "" : "its content";
}

}  // namespace zvimport
