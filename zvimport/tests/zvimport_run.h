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

namespace zvimport_test {

using zb_test::ReadBytes;
using zb_test::WriteBytes;

constexpr DWORD kRunTimeoutMillis = 120000;

inline std::wstring Example(const wchar_t* name) {
  return std::wstring(ZVIMPORT_EXAMPLES_DIR) + L"/" + name;
}

// A file name in the temporary folder, of this process alone.
inline std::wstring TempPath(const std::wstring& name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
}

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

struct ProcessRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string out;  // stdout, UTF-8
  std::string err;  // stderr, UTF-8
  std::string output() const { return out + err; }
  bool has(const std::string& text) const {
    return out.find(text) != std::string::npos || err.find(text) != std::string::npos;
  }
};

// The command line for |arguments|, each quoted.
inline std::wstring CommandLine(const std::vector<std::wstring>& arguments) {
  std::wstring line = L"\"" + zb_test::BinPath(L"zvimport.exe") + L"\"";
  for (const std::wstring& argument : arguments) line += L" \"" + argument + L"\"";
  return line;
}

// A started zvimport, its output going to two files.
class ZvimportProcess {
 public:
  // |flags| for CreateProcess, such as CREATE_NEW_CONSOLE.
  // Each run writes files of its own: a console made for a run may hold its
  // files open for a while after the run has ended.
  explicit ZvimportProcess(const std::vector<std::wstring>& arguments, DWORD flags = 0)
      : outPath_(TempPath(L"zvimport-stdout-" + std::to_wstring(++runs_) + L".txt")),
        errPath_(TempPath(L"zvimport-stderr-" + std::to_wstring(runs_) + L".txt")) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    zb::ScopedFileHandle out(CreateFileW(outPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr));
    zb::ScopedFileHandle err(CreateFileW(errPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr));
    zb::ScopedFileHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           &inherit, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(out.valid() && err.valid());
    std::wstring commandLine = CommandLine(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process{};
    started_ = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, flags, nullptr,
                              nullptr, &startup, &process);
    EXPECT_TRUE(started_) << "cannot start zvimport.exe, error " << GetLastError();
    if (started_) {
      thread_.reset(process.hThread);
      process_.reset(process.hProcess);
      id_ = process.dwProcessId;
    }
    // The child has its own copies of the handles; ours close here.
  }
  ~ZvimportProcess() {
    if (process_) Wait();
    DeleteFileW(outPath_.c_str());
    DeleteFileW(errPath_.c_str());
  }
  ZvimportProcess(const ZvimportProcess&) = delete;
  ZvimportProcess& operator=(const ZvimportProcess&) = delete;

  DWORD id() const { return id_; }
  std::string StderrSoFar() const { return ReadBytes(errPath_); }

  // Waits for the end and collects what it wrote.
  ProcessRun Wait() {
    ProcessRun run;
    if (process_) {
      if (WaitForSingleObject(process_.get(), kRunTimeoutMillis) != WAIT_OBJECT_0) {
        TerminateProcess(process_.get(), 99);
        WaitForSingleObject(process_.get(), 5000);
        ADD_FAILURE() << "zvimport.exe did not end in time";
      }
      GetExitCodeProcess(process_.get(), &run.exitCode);
      process_.reset();
      thread_.reset();
    }
    run.out = ReadBytes(outPath_);
    run.err = ReadBytes(errPath_);
    return run;
  }

 private:
  static inline int runs_ = 0;
  std::wstring outPath_;
  std::wstring errPath_;
  BOOL started_ = FALSE;
  zb::ScopedKernelHandle thread_;
  zb::ScopedKernelHandle process_;
  DWORD id_ = 0;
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
