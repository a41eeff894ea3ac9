// zvimport's note of the checked file, against what another program can do
// to the file before the library opens it.

#include "file_fingerprint.h"

#include "content_checksum.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "platform/scoped_resource.h"
#include "support/file_bytes.h"

namespace {

using zb_test::WriteBytes;
using zvimport::DescribeChange;
using zvimport::FingerprintOf;

// GetTempPathW returns the folder with its trailing backslash, so the name is appended as it is.
std::wstring TempPath(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + name;
}

// Sets the file's last-write time back to |time|, as a copy tool that keeps
// times does.
void SetLastWrite(const std::wstring& path, const FILETIME& time) {
  // FILE_WRITE_ATTRIBUTES is the right that SetFileTime needs; OPEN_EXISTING makes a missing file
  // a failure here instead of creating an empty one.
  const zb::ScopedFileHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.valid());
  // The null pointers leave the creation and last-access times as they are.
  ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &time));
}

TEST(FileFingerprintTest, TellsEachWayTheFileChanged) {
  const std::string checked = "<ZVXML><ZVXMLMsgsRq><CustomerAddRq/></ZVXMLMsgsRq></ZVXML>";
  // Byte 10 is the X of the second tag, so ZVXMLMsgsRq becomes ZVYMLMsgsRq: a different content of
  // the same 58 bytes.
  std::string other = checked;
  other[10] = 'Y';
  // Writing stamps a new time, so the old one is put back after it, not before.
  const auto rewriteKeepingTime = [&](const std::wstring& path, const FILETIME& before) {
    WriteBytes(path, other);
    SetLastWrite(path, before);
  };
  const struct {
    const char* name;
    std::function<void(const std::wstring&, const FILETIME&)> change;
    bool withChecksum;
    std::string expected;  // its start; empty: no change
  } kCases[] = {
      {"untouched", [](const std::wstring&, const FILETIME&) {}, true, ""},
      {"cut short",
       [&](const std::wstring& path, const FILETIME&) { WriteBytes(path, checked.substr(0, 20)); },
       true, "its size (58 bytes when checked, 20 now)"},
      {"rewritten, same size, a new time",
       [&](const std::wstring& path, const FILETIME& before) {
         WriteBytes(path, other);
         FILETIME later = before;
         // A FILETIME counts units of 100 nanoseconds, so this is one second later. The low half
         // may wrap: 0xFFFFFFFF plus 10000000 gives 9999999, below the value before, and the high
         // half then takes the carry.
         later.dwLowDateTime += 10000000;
         if (later.dwLowDateTime < before.dwLowDateTime) ++later.dwHighDateTime;
         SetLastWrite(path, later);
       },
       true, "its last-write time"},
      {"rewritten, same size, the time kept", rewriteKeepingTime, true, "its content"},
      // Without the content's checksum, size and time are all there is.
      {"rewritten, the time kept, nothing checked", rewriteKeepingTime, false, ""},
      {"deleted", [](const std::wstring& path, const FILETIME&) { DeleteFileW(path.c_str()); },
       true, "it can no longer be opened"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    const std::wstring path = TempPath(L"fingerprint-test.xml");
    // Written anew for each row, since the last row's change and the DeleteFileW below leave
    // nothing to reuse.
    ASSERT_TRUE(WriteBytes(path, checked));
    const auto before = FingerprintOf(
        path,
        row.withChecksum ? std::optional<uint64_t>(zvimport::ChecksumOf(checked)) : std::nullopt);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->size, static_cast<int64_t>(checked.size()));
    row.change(path, before->lastWrite);
    EXPECT_EQ(DescribeChange(*before, path), row.expected);
    // After the "deleted" row this fails, which is ignored.
    DeleteFileW(path.c_str());
  }
}

}  // namespace
