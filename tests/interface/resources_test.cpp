// The resources that the DLL carries: version record, string table and
// manifest, read back from the built file.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ZentavoBridge.h"
#include "support/bridge_dll.h"

namespace {

// Checks the built DLL's resources by two routes. The version record is read by path through the
// version API, with no module handle; the string table and manifest are read through a fixture
// that maps the DLL for each test and unmaps it afterwards. Resource pointers lead into that
// mapping, so the tests copy text out before comparing it.
const std::wstring kDll = zb_test::BinPath(L"ZentavoBridge.dll");

// The project's one version, which the header's macros carry too.
TEST(Resources, VersionRecordCarriesTheProjectVersion) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(kDll.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(kDll.c_str(), 0, size, data.data()));
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The root block "\\" holds the fixed-size record. The pointer returned leads into data, so data
  // must outlive info and nothing is freed.
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length));
  // MAKELONG takes the low word first, hence minor before major: version 2.3.4 gives 0x00020003
  // here and 0x00040000 below.
  const DWORD high = MAKELONG(ZENTAVOBRIDGE_VERSION_MINOR, ZENTAVOBRIDGE_VERSION_MAJOR);
  const DWORD low = MAKELONG(0, ZENTAVOBRIDGE_VERSION_PATCH);
  EXPECT_EQ(info->dwFileVersionMS, high);
  EXPECT_EQ(info->dwFileVersionLS, low);
  EXPECT_EQ(info->dwProductVersionMS, high);
  EXPECT_EQ(info->dwProductVersionLS, low);
}

class LoadedAsData : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mapping as a data file leaves DllMain uncalled, yet the resource functions accept the
    // handle.
    module_ = LoadLibraryExW(kDll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp fails, so the handle may be null.
    if (module_) FreeLibrary(module_);
  }

  // The entry |id| of the string table in US English.
  std::wstring StringEntry(UINT id) const {
    // A string table is stored in blocks of 16 entries, each counted.
    HRSRC block = FindResourceExW(module_, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1),
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    // A visible marker makes a missing block differ from an empty entry.
    if (!block) return L"<no block>";
    const auto* entry = static_cast<const WCHAR*>(LockResource(LoadResource(module_, block)));
    // Each entry is a length followed by that many characters, with no terminator; an unused id is
    // a lone zero. Id 1001 is in block 63, after nine skipped entries.
    for (UINT i = 0; i < id % 16; ++i) entry += 1 + *entry;
    return std::wstring(entry + 1, *entry);
  }

  HMODULE module_ = nullptr;
};

TEST_F(LoadedAsData, StringTableRepeatsTheFirstFiveFailureMessagesAndNamesTheLibrary) {
  const struct {
    UINT id;
    const wchar_t* text;
  } kEntries[] = {
      {103, L"ZentavoBridge"},
      {1001, L"Zentavo must be running before attempting to create a new file."},
      {1002, L"Internal error: Unable to save Company File."},
      {1003, L"Internal error: Unable to read ZVW registry entries."},
      {1004, L"Internal error: Unable to connect with Zentavo."},
      {1005, L"Internal error: Unable to create new company file"},
  };
  for (const auto& row : kEntries) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(StringEntry(row.id), row.text);
  }
}

TEST_F(LoadedAsData, ManifestAsksForAsInvokerWithoutUiAccessAndIsDpiAware) {
  // FindResourceW takes the name before the type, the reverse of FindResourceExW above.
  HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module_, found)));
  // The resource's size bounds the copy, since the data need not end in a NUL.
  const std::string manifest(bytes, SizeofResource(module_, found));
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos);
  // The tag is matched in two parts because attributes may stand between its name and its value.
  EXPECT_NE(manifest.find("<dpiAware"), std::string::npos);
  EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos);
}

}  // namespace
