// What zvimport tells a person and a script: the status probe, the outcome
// of an import against a product that cannot take it, --json, --version,
// the help of each command, and Ctrl+C during an import.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ZentavoBridge.h"
#include "simulator.h"
#include "zvimport_run.h"

namespace {

using namespace zvimport_test;

// Runs zvimport as a separate process and checks its exit code together with the exact wording on
// stdout and stderr. The product it meets is either absent, simulated in the process with
// --simulate, or simulated on a company file that CompanyFile writes beforehand and deletes
// afterwards. The version tests compare the program's output and its embedded resources with the
// macros of ZentavoBridge.h, and the last test interrupts a running import. The tests without a
// product need a machine on which no Zentavo is running.
const std::string kVersion = std::to_string(ZENTAVOBRIDGE_VERSION_MAJOR) + "." +
                             std::to_string(ZENTAVOBRIDGE_VERSION_MINOR) + "." +
                             std::to_string(ZENTAVOBRIDGE_VERSION_PATCH) + ".0";

// Keeps only the low byte of each character, so it holds for ASCII alone: U+0142 would silently
// become 42, the letter B.
std::string Utf8(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) bytes += static_cast<char>(c);  // the paths here are ASCII
  return bytes;
}

// A company file of the simulator with |accounts| accounts and no records.
class CompanyFile {
 public:
  // The account count is part of the file name, so two holders alive at once need different
  // counts; with equal ones, the first to go would delete the file of the other.
  explicit CompanyFile(size_t accounts)
      : path_(TempPath(L"company-" + std::to_wstring(accounts) + L".zvw")) {
    zsim::Company company;
    for (size_t i = 0; i < accounts; ++i) company.AddAccount(L"Account " + std::to_wstring(i));
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed save
    // is recorded and the test goes on.
    EXPECT_TRUE(company.Save(path_));
  }
  ~CompanyFile() { DeleteFileW(path_.c_str()); }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

TEST(ZvimportStatusTest, WithoutAProductSaysToStartIt) {
  const ProcessRun run = RunZvimport({L"status"});
  EXPECT_EQ(run.exitCode, 6u) << run.output();
  EXPECT_NE(run.out.find("Zentavo: not running (no Zentavo main window)\n"), std::string::npos)
      << run.out;
  // The DLL's path is expected with backslashes, whatever separators BinPath gives, because
  // zvimport prints it as Windows reports it.
  EXPECT_NE(run.out.find("library: " + Utf8(BackslashPath(zb_test::BinPath(L"ZentavoBridge.dll"))) +
                         ", file version " + kVersion + "\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("zvimport: what to do: start Zentavo and open the company file, or try "
                         "--simulate\n"),
            std::string::npos)
      << run.err;
}

TEST(ZvimportStatusTest, NamesWhatStandsInTheWayOfAnImport) {
  // The two counts lie on either side of the limit of 3 accounts: 5 is refused with exit code 7,
  // while 2 lets an import start.
  const CompanyFile full(5);
  const CompanyFile fresh(2);
  struct Row {
    const char* name;
    std::vector<std::wstring> arguments;
    DWORD exitCode;
    std::vector<std::string> said;
  };
  // Exit codes group the obstacles: 6 for a product that is too old, as for one that is not
  // running, 7 for a company that is not empty, and 4 for a library that cannot be loaded. The
  // version given as 13.1 is printed with three parts, as 13.1.0, and 13.0.0 falls short of it.
  const Row rows[] = {
      {"ready",
       {L"status", L"--company", fresh.path()},
       0,
       {"Zentavo: running\n", "SDK: version 13.0.0, required 1.0.0: ok\n",
        "company: 2 accounts, at most 3 allowed: ok\n", "ready: an import can start\n"}},
      {"too old",
       {L"status", L"--simulate", L"--min-version", L"13.1"},
       6,
       {"SDK: version 13.0.0, required 13.1.0: too old\n",
        "what to do: update Zentavo, or lower --min-version"}},
      {"company not empty",
       {L"status", L"--company", full.path()},
       7,
       {"company: 5 accounts, at most 3 allowed: not new and empty\n",
        "zvimport: the company open in Zentavo holds 5 accounts",
        "what to do: open a new, empty company file in Zentavo (zvimport new-company makes one)"}},
      {"no DLL",
       {L"status", L"--simulate", L"--dll", zb_test::BinPath(L"no-such.dll")},
       4,
       {"(not usable)", "cannot load the library", "what to do: put the ZentavoBridge.dll"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ProcessRun run = RunZvimport(row.arguments);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.output();
    for (const std::string& text : row.said) EXPECT_TRUE(run.has(text)) << text << run.output();
  }
}

TEST(ZvimportStatusTest, JsonIsOneObjectOnStdout) {
  const ProcessRun run = RunZvimport({L"status", L"--simulate", L"--json"});
  EXPECT_EQ(run.exitCode, 0u) << run.output();
  // This has to come before the checks below: front() is undefined on an empty string, and the
  // newline check would pass on one, since size() - 1 wraps round to the same value as npos.
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.front(), '{');
  // The first newline must also be the last character, which proves that the output is a single
  // line.
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
  for (const char* member :
       {"\"ok\":true", "\"product_running\":true", "\"sdk_version\":\"13.0.0\"",
        "\"required_version\":\"1.0.0\"", "\"sdk_ok\":true", "\"accounts\":2",
        "\"accounts_allowed\":3", "\"company_ok\":true", "\"usable\":true", "\"exit_code\":0",
        "\"next_step\":null"}) {
    EXPECT_NE(run.out.find(member), std::string::npos) << member << "\n" << run.out;
  }
}

TEST(ZvimportOutcomeTest, ImportWithoutAProductSaysToStartIt) {
  const ProcessRun run = RunZvimport({L"import", Example(L"small-import.xml")});
  EXPECT_EQ(run.exitCode, 6u) << run.output();
  EXPECT_NE(run.out.find("result 1001: Zentavo must be running"), std::string::npos) << run.out;
  // Both lines are matched as one string, so the advice must follow the reason directly, with
  // nothing in between.
  EXPECT_NE(run.err.find("zvimport: Zentavo is not running (no Zentavo main window); nothing was "
                         "imported\nzvimport: what to do: start Zentavo and open the company "
                         "file, or try --simulate\n"),
            std::string::npos)
      << run.err;
}

// The company file starts with 5 accounts and no records, so the same figures in the JSON, with 0
// elements submitted, show that the refusal came before anything was written.
TEST(ZvimportOutcomeTest, ImportIntoACompanyThatHoldsDataIsToldApart) {
  const CompanyFile full(5);
  const ProcessRun run =
      RunZvimport({L"import", L"--company", full.path(), L"--json", Example(L"small-import.xml")});
  EXPECT_EQ(run.exitCode, 7u) << run.output();
  for (const char* member :
       {"\"result\":1009", "\"elements_submitted\":0", "\"accounts\":5", "\"company_ok\":false",
        "\"exit_code\":7", "\"company\":{\"records\":0,\"records_added\":0,\"accounts\":5}"}) {
    EXPECT_NE(run.out.find(member), std::string::npos) << member << "\n" << run.out;
  }
  EXPECT_NE(run.err.find("zvimport: the company open in Zentavo holds 5 accounts"),
            std::string::npos)
      << run.err;
}

TEST(ZvimportOutcomeTest, JsonOfASuccessfulImport) {
  const ProcessRun run =
      RunZvimport({L"import", L"--simulate", L"--json", Example(L"small-import.xml")});
  EXPECT_EQ(run.exitCode, 0u) << run.output();
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
  // The 25 request elements give 25 records. The account count is 3 here, where the status test of
  // a simulated company expects 2 before an import.
  for (const char* member :
       {"\"ok\":true", "\"result\":1000", "\"message\":\"Success\"", "\"elements_total\":25",
        "\"elements_submitted\":25", "\"refused_before_import\":false", "\"damage\":null",
        "\"exit_code\":0", "\"company\":{\"records\":25,\"records_added\":25,\"accounts\":3}"}) {
    EXPECT_NE(run.out.find(member), std::string::npos) << member << "\n" << run.out;
  }
  // Progress is for people, on stderr.
  EXPECT_NE(run.err.find("Importing: 100%, 25 of 25 elements submitted"), std::string::npos)
      << run.err;
}

// A document that does not exist ends the run before any import, yet a script reading stdout must
// still get one line of JSON, with the same exit code in it as the process returns.
TEST(ZvimportOutcomeTest, EarlyFailuresStillGiveOneJsonObject) {
  const ProcessRun run =
      RunZvimport({L"import", L"--json", L"--simulate", Example(L"no-such-document.xml")});
  EXPECT_EQ(run.exitCode, 3u) << run.output();
  EXPECT_NE(run.out.find("\"ok\":false"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"exit_code\":3"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
}

TEST(ZvimportVersionTest, NamesZvimportsVersionAndTheDlls) {
  const ProcessRun run = RunZvimport({L"--version"});
  EXPECT_EQ(run.exitCode, 0u) << run.output();
  // The whole of stdout is compared, so an additional line or a different order fails as well.
  EXPECT_EQ(run.out, "zvimport " + kVersion + "\nZentavoBridge.dll " + kVersion + ": " +
                         Utf8(BackslashPath(zb_test::BinPath(L"ZentavoBridge.dll"))) + "\n");
  const ProcessRun missing = RunZvimport({L"--version", L"--dll", L"Z:\\no-such.dll"});
  EXPECT_EQ(missing.exitCode, 4u) << missing.output();
}

TEST(ZvimportVersionTest, ProgramCarriesTheVersionRecordAndAManifest) {
  const std::wstring program = zb_test::BinPath(L"zvimport.exe");
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> record(size);
  ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, record.data()));
  // VerQueryValueW makes this point into the record buffer, so the buffer has to stay alive and
  // unchanged while the fields are read.
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&info), &length));
  // MAKELONG takes the low word first, so the minor version comes before the major one: version
  // 2.5 would be 0x00020005.
  EXPECT_EQ(info->dwFileVersionMS,
            static_cast<DWORD>(MAKELONG(ZENTAVOBRIDGE_VERSION_MINOR, ZENTAVOBRIDGE_VERSION_MAJOR)));
  // The patch number is in the high word; the 0 in the low word is the fourth part that kVersion
  // ends with.
  EXPECT_EQ(info->dwFileVersionLS, static_cast<DWORD>(MAKELONG(0, ZENTAVOBRIDGE_VERSION_PATCH)));
  EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_APP));

  // Loaded as a data file, the program is mapped for its resources without any of its code being
  // run. The module has to stay loaded until the manifest has been copied.
  const zb::ScopedLibrary module(
      LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  ASSERT_TRUE(module);
  // Resource type 24 is RT_MANIFEST, and 1 is the id under which Windows looks for the manifest of
  // an executable.
  HRSRC found = FindResourceW(module.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  // A resource has no terminating null, so the length must come from SizeofResource. The string is
  // a copy; the locked memory belongs to the module.
  const std::string manifest(
      static_cast<const char*>(LockResource(LoadResource(module.get(), found))),
      SizeofResource(module.get(), found));
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("<supportedOS"), std::string::npos) << manifest;
}

TEST(ZvimportHelpTest, EachCommandHasItsOwn) {
  struct Row {
    std::vector<std::wstring> arguments;
    DWORD exitCode;
    std::vector<std::string> said;
  };
  const Row rows[] = {
      {{L"--help"}, 0, {"usage: zvimport COMMAND", "status", "Exit status:", "130"}},
      {{L"import", L"--help"},
       0,
       {"usage: zvimport import", "--no-check", "--json", "-q, --quiet"}},
      {{L"help", L"status"}, 0, {"usage: zvimport status", "--min-version"}},
      {{L"check", L"-h"}, 0, {"usage: zvimport check", "damage {message, byte, line, column"}},
      {{L"help", L"--version"}, 0, {"usage: zvimport --version"}},
      {{L"help", L"nothing"}, 2, {"help takes one command name"}},
      {{L"help", L"bogus"}, 2, {"help takes one command name", "zvimport --help"}},
      {{}, 2, {"no command given", "usage: zvimport COMMAND", "Exit status:"}},
  };
  for (const Row& row : rows) {
    // The last argument labels the row. The row without arguments needs a label of its own,
    // because back() is undefined on an empty vector.
    SCOPED_TRACE(row.arguments.empty() ? "no arguments" : Utf8(row.arguments.back()));
    const ProcessRun run = RunZvimport(row.arguments);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.output();
    // Help asked for goes to stdout; a usage error, help included, to
    // stderr, so that a script's output holds no usage text.
    const std::string& said = row.exitCode == 0 ? run.out : run.err;
    const std::string& silent = row.exitCode == 0 ? run.err : run.out;
    for (const std::string& text : row.said) {
      EXPECT_NE(said.find(text), std::string::npos) << text << run.output();
    }
    // The other stream must be completely empty; even a stray newline fails.
    EXPECT_EQ(silent, "");
  }
}

TEST(ZvimportInterruptTest, CtrlCSaysHowFarTheImportCameAndEnds130) {
  // The import must still be running when the Ctrl+C arrives, hence 40,000 requests rather than a
  // handful.
  const TempDocument document(L"long.xml", Header() + Customers(1, 40000) + End());
  // The process needs a console of its own: SendCtrlC attaches to it and signals every process
  // there, which on a shared console would include whatever started the tests.
  ZvimportProcess process({L"import", L"--simulate", L"--json", document.path()},
                          CREATE_NEW_CONSOLE);
  // Until the first chunk has been submitted.
  const ULONGLONG deadline = GetTickCount64() + kRunTimeoutMillis;
  while (process.StderrSoFar().find("elements submitted") == std::string::npos &&
         GetTickCount64() < deadline) {
    Sleep(20);
  }
  ASSERT_TRUE(SendCtrlC(process.id()));
  const ProcessRun run = process.Wait();
  EXPECT_EQ(run.exitCode, 130u) << run.output();
  EXPECT_NE(run.err.find("zvimport: interrupted after "), std::string::npos) << run.err;
  // The count before " of 40000" depends on when the Ctrl+C lands, so it is left out of the match.
  EXPECT_NE(run.err.find(" of 40000 request elements had been submitted; the company keeps them\n"
                         "zvimport: what to do: make a new company file"),
            std::string::npos)
      << run.err;
  // An interrupted import still writes its JSON, so a script can tell a cancellation from a
  // failure.
  EXPECT_NE(run.out.find("\"reason\":\"cancelled\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"exit_code\":130"), std::string::npos) << run.out;
  // Nothing of the simulated product outlives it.
  EXPECT_EQ(FindWindowA("KoruFrame", nullptr), nullptr);
  // Opening the class key must fail, which shows that the simulated product's registration is gone
  // too. Should it open after all, the holder closes the handle.
  zb::ScopedRegistryKey key;
  EXPECT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Zentavo.Application", 0, KEY_READ, key.put()),
            ERROR_SUCCESS);
}

}  // namespace
