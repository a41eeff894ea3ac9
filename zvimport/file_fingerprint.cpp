#include "file_fingerprint.h"

#include <vector>

#include "platform/scoped_resource.h"

namespace zvimport {

namespace {

constexpr uint64_t kOffsetBasis = 14695981039346656037ULL;
constexpr uint64_t kPrime = 1099511628211ULL;

uint64_t Continue(uint64_t hash, const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= kPrime;
  }
  return hash;
}

// The file opened for reading, shared with every writer: only looked at.
zb::ScopedFileHandle OpenToLook(const std::wstring& path) {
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
  uint64_t hash = kOffsetBasis;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &read, nullptr)) {
      return std::nullopt;
    }
    if (read == 0) return hash;
    hash = Continue(hash, block.data(), read);
  }
}

}  // namespace

uint64_t ContentChecksum(std::string_view bytes) {
  return Continue(kOffsetBasis, bytes.data(), bytes.size());
}

std::optional<FileFingerprint> FingerprintOf(const std::wstring& path,
                                             const std::optional<std::string_view>& bytes) {
  const zb::ScopedFileHandle file = OpenToLook(path);
  if (!file) return std::nullopt;
  FileFingerprint fingerprint;
  if (!SizeAndTime(file.get(), fingerprint.size, fingerprint.lastWrite)) return std::nullopt;
  if (bytes) fingerprint.checksum = ContentChecksum(*bytes);
  return fingerprint;
}

std::string DescribeChange(const FileFingerprint& before, const std::wstring& path) {
  const zb::ScopedFileHandle file = OpenToLook(path);
  if (!file) return "it can no longer be opened";
  FileFingerprint now;
  if (!SizeAndTime(file.get(), now.size, now.lastWrite)) return "it can no longer be read";
  if (now.size != before.size) {
    return "its size (" + std::to_string(before.size) + " bytes when checked, " +
           std::to_string(now.size) + " now)";
  }
  if (CompareFileTime(&now.lastWrite, &before.lastWrite) != 0) return "its last-write time";
  if (!before.checksum) return "";
  const std::optional<uint64_t> checksum = ChecksumOfFile(file.get());
  if (!checksum) return "it can no longer be read";
  return *checksum == *before.checksum ? "" : "its content";
}

}  // namespace zvimport
