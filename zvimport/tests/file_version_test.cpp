// zvimport's reading of version records, which must agree with the version
// library's without loading it, and must not be led astray by a record that
// a planted or damaged file holds.

#include "file_version.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/bridge_dll.h"
#include "support/file_bytes.h"

namespace {

using zvimport::FileVersionOf;
using zvimport::FixedFileVersionText;

// A version resource holding the fixed information of version 1.2.3.4.
std::vector<unsigned char> SoundRecord() {
  // The key takes 15 characters and a terminator, 32 bytes, after a header of three WORDs, 6
  // bytes. That ends at 38, and the fixed information must start on a 4-byte boundary, hence the
  // 40.
  const wchar_t key[] = L"VS_VERSION_INFO";
  std::vector<unsigned char> record(40 + sizeof(VS_FIXEDFILEINFO));
  // Total length, length of the value, and type, where 0 means binary: 92, 52 and 0 here. The rows
  // below that set r[0] and r[2] change the low bytes of the first two.
  const WORD header[] = {static_cast<WORD>(record.size()), sizeof(VS_FIXEDFILEINFO), 0};
  std::memcpy(record.data(), header, sizeof header);
  std::memcpy(record.data() + 6, key, sizeof key);
  VS_FIXEDFILEINFO info{};
  info.dwSignature = 0xFEEF04BD;
  // MAKELONG takes the low word first, so (2, 1) packs 1 into the high word, as the major number,
  // and 2 into the low one.
  info.dwFileVersionMS = MAKELONG(2, 1);
  info.dwFileVersionLS = MAKELONG(4, 3);
  std::memcpy(record.data() + 40, &info, sizeof info);
  return record;
}

TEST(FixedFileVersionTextTest, ReadsASoundRecordAndRefusesAnyOther) {
  struct Row {
    const char* name;
    void (*damage)(std::vector<unsigned char>&);
    const wchar_t* version;  // null: refused
  };
  // The cuts leave the header's length at 92: 80 bytes hold only 40 of the 52 of the fixed
  // information, and 20 bytes only seven characters of the key. Setting r[0] to 0xFF claims 255
  // bytes where 92 exist; r[40] is the first byte of the signature.
  const Row rows[] = {
      {"sound", [](std::vector<unsigned char>&) {}, L"1.2.3.4"},
      {"cut inside the fixed information", [](std::vector<unsigned char>& r) { r.resize(80); },
       nullptr},
      {"cut inside the key", [](std::vector<unsigned char>& r) { r.resize(20); }, nullptr},
      {"empty", [](std::vector<unsigned char>& r) { r.clear(); }, nullptr},
      {"a length beyond the resource", [](std::vector<unsigned char>& r) { r[0] = 0xFF; }, nullptr},
      {"a value too short for the fixed information",
       [](std::vector<unsigned char>& r) { r[2] = 8; }, nullptr},
      {"another key", [](std::vector<unsigned char>& r) { r[6] = 'X'; }, nullptr},
      {"no signature", [](std::vector<unsigned char>& r) { r[40] = 0; }, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<unsigned char> record = SoundRecord();
    row.damage(record);
    const std::optional<std::wstring> version = FixedFileVersionText(record.data(), record.size());
    if (row.version) {
      EXPECT_EQ(version, std::wstring(row.version));
    } else {
      EXPECT_EQ(version, std::nullopt);
    }
  }
}

// What the version library reads in |path|, "" when nothing.
std::wstring VersionLibrarysReading(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return L"";
  std::vector<BYTE> record(size);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The backslash asks for the root block, the fixed information. The second call reads what the
  // first filled in, so their order counts, and |info| points into |record|, which must outlive
  // it.
  if (!GetFileVersionInfoW(path.c_str(), 0, size, record.data()) ||
      !VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info) {
    return L"";
  }
  return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." +
         std::to_wstring(LOWORD(info->dwFileVersionMS)) + L"." +
         std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." +
         std::to_wstring(LOWORD(info->dwFileVersionLS));
}

TEST(FileVersionOfTest, AgreesWithTheVersionLibrary) {
  for (const wchar_t* file : {L"ZentavoBridge.dll", L"zvimport.exe"}) {
    SCOPED_TRACE(file);
    const std::wstring path = zb_test::BinPath(file);
    // Without this, two empty readings would count as agreement.
    EXPECT_NE(FileVersionOf(path), L"");
    EXPECT_EQ(FileVersionOf(path), VersionLibrarysReading(path));
  }
}

TEST(FileVersionOfTest, NothingWhereThereIsNoRecord) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  // The process id keeps test runs at the same time from sharing the file.
  const std::wstring text =
      std::wstring(folder) + std::to_wstring(GetCurrentProcessId()) + L"-not-a-library.dll";
  ASSERT_TRUE(zb_test::WriteBytes(text, "MZ but nothing more"));
  EXPECT_EQ(FileVersionOf(text), L"");
  DeleteFileW(text.c_str());
  EXPECT_EQ(FileVersionOf(text), L"");
  // A program of the build without a version resource.
  EXPECT_EQ(FileVersionOf(zb_test::BinPath(L"zvimport_partial_bridge.dll")), L"");
}

}  // namespace
