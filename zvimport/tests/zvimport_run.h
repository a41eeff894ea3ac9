#pragma once

// zvimport started as its own process, as a user or a script starts it,
// with what it writes to stdout and to stderr kept apart.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/scoped_resource.h"
#include "support/bridge_dll.h"
#include "support/file_bytes.h"
#include "support/program_process.h"

namespace zvimport_test {

using zb_test::ReadBytes;
using zb_test::WriteBytes;

constexpr DWORD kRunTimeoutMillis = 120000;

inline std::wstring Example(const wchar_t* name) {
  return std::wstring(ZVIMPORT_EXAMPLES_DIR) + L"/" + name;
}

inline std::wstring TempPath(const std::wstring& name) { return zb_test::ProcessTempPath(name); }

// |path| with the separators that Windows hands back.
inline std::wstring BackslashPath(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// A file that is deleted again when the holder goes.
class TempDocument {
 public:
  TempDocument(const std::wstring& name, const std::string& bytes) : path_(TempPath(name)) {
    EXPECT_TRUE(WriteBytes(path_, bytes));
  }
  ~TempDocument() { DeleteFileW(path_.c_str()); }
  TempDocument(const TempDocument&) = delete;
  TempDocument& operator=(const TempDocument&) = delete;
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

using ProcessRun = zb_test::ProgramRun;

// A started zvimport, its output going to two files.
class ZvimportProcess : public zb_test::ProgramProcess {
 public:
  // |program| runs in place of the build's zvimport.exe.
  explicit ZvimportProcess(const std::vector<std::wstring>& arguments, DWORD flags = 0,
                           const std::wstring& program = zb_test::BinPath(L"zvimport.exe"))
      : ProgramProcess(program, arguments, flags, kRunTimeoutMillis) {}
};

// Sends Ctrl+C to |process|, which runs on a console of its own.
inline bool SendCtrlC(DWORD process) {
  FreeConsole();
  if (!AttachConsole(process)) return false;
  // The event goes to every process on the console: this one ignores it.
  SetConsoleCtrlHandler(nullptr, TRUE);
  const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  FreeConsole();
  SetConsoleCtrlHandler(nullptr, FALSE);
  return sent;
}

inline ProcessRun RunZvimport(const std::vector<std::wstring>& arguments) {
  return ZvimportProcess(arguments).Wait();
}

// ZVXML request documents built in the tests: a UTF-8 header, customer adds
// numbered from 1, and the end.
inline std::string Header() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ZVXML>\n"
         "<ZVXMLMsgsRq onError = \"stopOnError\">";
}

inline std::string Customer(int id) {
  return "\n<CustomerAddRq requestID = \"" + std::to_string(id) +
         "\"><CustomerAdd><Name>Kund\xC3\xB6 " + std::to_string(id) +
         "</Name></CustomerAdd></CustomerAddRq>";
}

inline std::string Customers(int first, int last) {
  std::string text;
  for (int id = first; id <= last; ++id) text += Customer(id);
  return text;
}

inline std::string End() { return "\n</ZVXMLMsgsRq>\n</ZVXML>\n"; }

}  // namespace zvimport_test
