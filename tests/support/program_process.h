#pragma once

// A program of the build started as its own process, as a user or a script
// starts it: stdin from NUL, stdout and stderr each to a file of their own,
// and an end within a bounded time (killed, and a test failure, otherwise).

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/scoped_resource.h"
#include "support/file_bytes.h"

namespace zb_test {

struct ProgramRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string out;  // stdout, UTF-8
  std::string err;  // stderr, UTF-8
  std::string output() const { return out + err; }
  bool has(const std::string& text) const {
    return out.find(text) != std::string::npos || err.find(text) != std::string::npos;
  }
};

// A file name in the temporary folder, of this process alone.
inline std::wstring ProcessTempPath(const std::wstring& name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
}

class ProgramProcess {
 public:
  // Starts |program| with |arguments|, each quoted; |flags| for
  // CreateProcess, such as CREATE_NEW_CONSOLE. Each run writes files of its
  // own: a console made for a run may hold its files open for a while after
  // the run has ended.
  ProgramProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                 DWORD flags = 0, DWORD timeoutMs = 120000)
      : name_(program.substr(program.find_last_of(L"/\\") + 1)),
        timeoutMs_(timeoutMs),
        outPath_(ProcessTempPath(L"program-stdout-" + std::to_wstring(++runs_) + L".txt")),
        errPath_(ProcessTempPath(L"program-stderr-" + std::to_wstring(runs_) + L".txt")) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    zb::ScopedFileHandle out(CreateFileW(outPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr));
    zb::ScopedFileHandle err(CreateFileW(errPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr));
    zb::ScopedFileHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           &inherit, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(out.valid() && err.valid());
    std::wstring commandLine = L"\"" + program + L"\"";
    for (const std::wstring& argument : arguments) commandLine += L" \"" + argument + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, flags,
                                        nullptr, nullptr, &startup, &process);
    EXPECT_TRUE(started) << "cannot start " << Name() << ", error " << GetLastError();
    if (started) {
      thread_.reset(process.hThread);
      process_.reset(process.hProcess);
      id_ = process.dwProcessId;
    }
    // The child has its own copies of the handles; ours close here.
  }
  ~ProgramProcess() {
    if (process_) Wait();
    DeleteFileW(outPath_.c_str());
    DeleteFileW(errPath_.c_str());
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  DWORD id() const { return id_; }
  std::string StderrSoFar() const { return ReadBytes(errPath_); }
  bool Ended() const {
    return !process_ || WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
  }

  // Waits for the end and collects what it wrote.
  ProgramRun Wait() {
    ProgramRun run;
    if (process_) {
      if (WaitForSingleObject(process_.get(), timeoutMs_) != WAIT_OBJECT_0) {
        TerminateProcess(process_.get(), 99);
        WaitForSingleObject(process_.get(), 5000);
        ADD_FAILURE() << Name() << " did not end in time";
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
  std::string Name() const { return std::string(name_.begin(), name_.end()); }

  static inline int runs_ = 0;
  std::wstring name_;
  DWORD timeoutMs_;
  std::wstring outPath_;
  std::wstring errPath_;
  zb::ScopedKernelHandle thread_;
  zb::ScopedKernelHandle process_;
  DWORD id_ = 0;
};

}  // namespace zb_test
