// A kit unpacked where DLLs of unknown origin lie beside zvimport.exe under
// the names of system DLLs that are no KnownDLLs. The test runs with Wine's
// loader told to take such a DLL found on the search path before its own
// (WINEDLLOVERRIDES, which the programs it starts inherit), as Windows does.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "zvimport_run.h"

namespace {

using namespace zvimport_test;

const wchar_t* const kPlantedNames[] = {L"version.dll", L"xmllite.dll"};

std::wstring ThisProgram() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// zvimport.exe and the DLL copied into a folder of their own, the planted
// DLLs beside them.
class PlantedKit {
 public:
  PlantedKit() {
    Copy(zb_test::BinPath(L"zvimport.exe"), L"zvimport.exe");
    Copy(zb_test::BinPath(L"zvimport_program.dll"), L"zvimport_program.dll");
    Copy(zb_test::BinPath(L"ZentavoBridge.dll"), L"ZentavoBridge.dll");
    for (const wchar_t* name : kPlantedNames) {
      Copy(std::wstring(ZVIMPORT_PLANTS_DIR) + L"/" + name, name);
    }
  }
  void Copy(const std::wstring& from, const std::wstring& name) const {
    EXPECT_TRUE(CopyFileW(BackslashPath(from).c_str(), (folder_.path() + name).c_str(), FALSE))
        << "cannot copy " << name << ", error " << GetLastError();
  }
  std::wstring Path(const std::wstring& name) const { return folder_.path() + name; }
  // Whether the planted DLL of |name| has been loaded by anyone.
  bool Loaded(const std::wstring& name) const {
    return zb_test::FileExists(Path(name + L".loaded"));
  }
  ProcessRun Run(const std::vector<std::wstring>& arguments,
                 const std::wstring& program = L"zvimport.exe") const {
    return ZvimportProcess(arguments, 0, Path(program)).Wait();
  }

 private:
  zb_test::ScratchFolder folder_{L"-kit"};
};

// No plant loaded, neither by zvimport nor by the system DLLs it uses
// (Wine's own user32 imports the version library).
void ExpectNoPlantLoaded(const PlantedKit& kit) {
  for (const wchar_t* name : kPlantedNames) {
    EXPECT_FALSE(kit.Loaded(name)) << name;
  }
}

// The plants and the loader's order catch a program that loads them: this
// test program links the version library, and its copy in the kit loads the
// planted one; a plant loaded by any path leaves its mark.
TEST(PlantedDllTest, PlantsAreLoadedByAProgramThatLinksThem) {
  const PlantedKit kit;
  kit.Copy(ThisProgram(), L"links-version.exe");
  kit.Run({L"--gtest_list_tests"}, L"links-version.exe");
  EXPECT_TRUE(kit.Loaded(L"version.dll")) << "run with WINEDLLOVERRIDES=version=n,b;xmllite=n,b";

  kit.Copy(std::wstring(ZVIMPORT_PLANTS_DIR) + L"/xmllite.dll", L"any-plant.dll");
  const zb::ScopedLibrary plant(LoadLibraryW(kit.Path(L"any-plant.dll").c_str()));
  EXPECT_TRUE(plant.valid());
  EXPECT_TRUE(kit.Loaded(L"any-plant.dll"));
}

TEST(PlantedDllTest, VersionReadsTheRecordsWithoutThem) {
  const PlantedKit kit;
  const ProcessRun planted = kit.Run({L"--version"});
  const ProcessRun built = RunZvimport({L"--version"});
  EXPECT_EQ(planted.exitCode, 0u) << planted.output();
  // The DLL's line, up to its path: "ZentavoBridge.dll 1.2.3.0: ".
  const auto libraryLine = [](const std::string& out) {
    const std::size_t start = out.find("ZentavoBridge.dll ");
    return start == std::string::npos ? std::string()
                                      : out.substr(start, out.find(':', start) - start);
  };
  EXPECT_EQ(libraryLine(planted.out), libraryLine(built.out)) << planted.out;
  EXPECT_EQ(planted.out.find("no version record"), std::string::npos) << planted.out;
  ExpectNoPlantLoaded(kit);
}

TEST(PlantedDllTest, CheckReadsAsXmlWithoutThem) {
  const std::string before = Header() + Customers(1, 150);
  struct Row {
    const char* name;
    std::string document;
    std::string damage;
  };
  const Row rows[] = {
      {"an unclosed element inside a request",
       before +
           "\n<CustomerAddRq requestID = \"151\"><CustomerAdd><Name>K</CustomerAdd>"
           "</CustomerAddRq>" +
           Customers(152, 250) + End(),
       "The end tag </CustomerAdd> does not match the start tag <Name>"},
      // Only a reading by XML's rules finds this one.
      {"an attribute without quotes",
       before + "\n<CustomerAddRq requestID = 151><CustomerAdd/></CustomerAddRq>" + End(),
       "The request element is not well-formed XML."},
  };
  const PlantedKit kit;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TempDocument document(L"planted-kit-check.xml", row.document);
    const ProcessRun planted = kit.Run({L"check", document.path()});
    EXPECT_EQ(planted.exitCode, 8u) << planted.output();
    EXPECT_NE(planted.out.find(row.damage), std::string::npos) << planted.out;
    EXPECT_EQ(planted.err.find("not read as XML"), std::string::npos) << planted.err;
    EXPECT_EQ(planted.out, RunZvimport({L"check", document.path()}).out);
  }
  ExpectNoPlantLoaded(kit);
}

// A kit unpacked without the program DLL: zvimport.exe names what is
// missing rather than ending without a word.
TEST(PlantedDllTest, WithoutItsProgramSaysWhatIsMissing) {
  const PlantedKit kit;
  ASSERT_TRUE(DeleteFileW(kit.Path(L"zvimport_program.dll").c_str()));
  const ProcessRun run = kit.Run({L"--version"});
  EXPECT_EQ(run.exitCode, 1u) << run.output();
  EXPECT_NE(run.err.find("zvimport: cannot load "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("zvimport_program.dll beside zvimport.exe"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  ExpectNoPlantLoaded(kit);
}

// The DLLs an image names in its import table, in capitals.
std::vector<std::string> ImportedDlls(const std::wstring& path) {
  std::vector<std::string> names;
  const zb::ScopedLibrary image(LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
  if (!image) return names;
  const auto* base = reinterpret_cast<const unsigned char*>(image.get());
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  const auto* entry =
      reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
  for (; imports.VirtualAddress && entry->Name; ++entry) {
    std::string name = reinterpret_cast<const char*>(base + entry->Name);
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    names.push_back(name);
  }
  return names;
}

// What is loaded before zvimport.exe runs is what it imports, and what
// those import in turn, from any folder: only kernel32 and the C runtime,
// which import nothing from outside the system. The program, loaded once
// the search is confined to the system folder, imports only what Windows
// maps from its KnownDLLs.
TEST(PlantedDllTest, ImportsAreThoseLoadedBeforeTheSearchIsConfined) {
  const struct {
    const wchar_t* image;
    std::vector<std::string> allowed;
  } rows[] = {
      {L"zvimport.exe", {"KERNEL32.DLL", "MSVCRT.DLL"}},
      {L"zvimport_program.dll",
       {"ADVAPI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL", "OLE32.DLL", "OLEAUT32.DLL", "USER32.DLL"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.image);
    const std::vector<std::string> imported = ImportedDlls(zb_test::BinPath(row.image));
    EXPECT_FALSE(imported.empty());
    for (const std::string& name : imported) {
      EXPECT_NE(std::find(row.allowed.begin(), row.allowed.end(), name), row.allowed.end()) << name;
    }
  }
}

}  // namespace
