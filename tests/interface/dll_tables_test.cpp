// The built DLL's binary interface: exactly the four decorated exports and the
// import report's plain name, and imports from system DLLs only, so a host
// ships one file.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "support/bridge_dll.h"

namespace {

// Reads the built DLL's PE tables straight from its mapped image and compares the names in them
// with fixed sets. SetUp maps the module anew for each test, At turns an RVA into a pointer into
// that mapping, Directory uses it to reach the optional header's data directories, and the two set
// builders walk the export and import tables from there. Those pointers are good only until
// TearDown frees the module, but the returned sets hold copies of the names.
class DllTables : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flag skips the entry point and the DLL's own imports, yet still lays the sections out at
    // their virtual addresses. At depends on that layout: in a flat file mapping the RVAs would
    // point elsewhere.
    module_ = LoadLibraryExW(zb_test::BinPath(L"ZentavoBridge.dll").c_str(), nullptr,
                             DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }

  template <typename T>
  const T* At(DWORD rva) const {
    return reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(module_) + rva);
  }
  const IMAGE_DATA_DIRECTORY& Directory(int index) const {
    const auto* dos = At<IMAGE_DOS_HEADER>(0);
    // The 32-bit layout is named outright because DataDirectory sits at another offset in a 64-bit
    // image.
    const auto* nt = At<IMAGE_NT_HEADERS32>(dos->e_lfanew);
    return nt->OptionalHeader.DataDirectory[index];
  }

  std::set<std::string> ExportNames() const {
    std::set<std::string> names;
    const auto& directory = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (directory.VirtualAddress == 0) return names;
    const auto* exports = At<IMAGE_EXPORT_DIRECTORY>(directory.VirtualAddress);
    const auto* nameRvas = At<DWORD>(exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) names.insert(At<char>(nameRvas[i]));
    // An export without a name takes a slot in the address table but none in the name table, so
    // the loop above would miss it.
    EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames) << "an export by ordinal only";
    return names;
  }

  std::set<std::string> ImportedDlls() const {
    std::set<std::string> names;
    const auto& directory = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    // The import table carries no count; a descriptor filled with zeros ends it.
    for (const auto* entry = At<IMAGE_IMPORT_DESCRIPTOR>(directory.VirtualAddress); entry->Name;
         ++entry) {
      std::string name = At<char>(entry->Name);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      names.insert(name);
    }
    return names;
  }

  HMODULE module_ = nullptr;
};

TEST_F(DllTables, ExportsExactlyTheFourDecoratedNamesAndThePlainAdditions) {
  const std::set<std::string> expected = {
      ZENTAVOBRIDGE_EXPORT_CREATE_NEW_COMPANY_FILE, ZENTAVOBRIDGE_EXPORT_EXPORT_FILE_TO_DESKTOP,
      ZENTAVOBRIDGE_EXPORT_EXPORT_XML_TO_DESKTOP,   ZENTAVOBRIDGE_EXPORT_GET_ERROR_INFO,
      ZENTAVOBRIDGE_EXPORT_GET_IMPORT_REPORT,       ZENTAVOBRIDGE_EXPORT_CANCEL_IMPORT,
  };
  EXPECT_EQ(ExportNames(), expected);
}

TEST_F(DllTables, ImportsFromSystemDllsOnly) {
  const std::set<std::string> system = {
      "kernel32.dll", "user32.dll",  "advapi32.dll", "ole32.dll",  "oleaut32.dll",
      "comdlg32.dll", "msvcrt.dll",  "shlwapi.dll",  "gdi32.dll",  "shell32.dll",
      "comctl32.dll", "version.dll", "ntdll.dll",    "rpcrt4.dll",
  };
  const std::set<std::string> imported = ImportedDlls();
  EXPECT_FALSE(imported.empty());
  for (const auto& name : imported) {
    EXPECT_TRUE(system.count(name)) << name << " is not a system DLL";
  }
}

}  // namespace
