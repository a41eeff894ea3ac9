/*
 * Starts, finds, reads and ends the simulated product from outside its process. Short runs go
 * through RunProductProgram, which waits for the end; a product with a window is held by a
 * ProductProcess, made by Start or Adopt, whose process handle, id and window serve the later
 * calls. Waits are polls or system waits with a limit, and a failure to start or end becomes a
 * test failure. ScratchFile and ProductRegistration undo in their destructors what a test would
 * leave behind.
 */
#include "product_process.h"

#include <gtest/gtest.h>

#include "product/desktop_sdk.h"
#include "support/file_bytes.h"

namespace zsim::testing {

namespace {

constexpr DWORD kStartTimeoutMs = 30000;

std::wstring TempFolder() {
  wchar_t folder[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, folder);
  return folder;
}

// The quotes keep a path with spaces, such as a b.zvw, one argument; the program stands first
// because CreateProcessW gets no separate program name.
std::wstring CommandLine(const std::vector<std::wstring>& arguments) {
  std::wstring line = L"\"" + ProductProgramPath() + L"\"";
  for (const std::wstring& argument : arguments) line += L" \"" + argument + L"\"";
  return line;
}

}  // namespace

std::wstring ProductProgramPath() { return std::wstring(ZB_BIN_DIR) + L"/ZentavoSim.exe"; }

// The process id keeps test programs that run side by side apart; ids are reused, so a file left
// by an earlier run is deleted first.
ScratchFile::ScratchFile(const std::wstring& name)
    : path_(TempFolder() + L"zsim-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name) {
  DeleteFileW(path_.c_str());
}

ScratchFile::~ScratchFile() {
  DeleteFileW(path_.c_str());
  DeleteFileW((path_ + L".saving").c_str());
}

ProgramRun RunProductProgram(const std::vector<std::wstring>& arguments, DWORD timeoutMs) {
  return zb_test::ProgramProcess(ProductProgramPath(), arguments, 0, timeoutMs).Wait();
}

ProductRegistration::ProductRegistration() {
  // A registration that was there before the test stays after it: this
  // program's own is rewritten with the same values, and another server's
  // makes /RegServer refuse.
  wchar_t server[64] = {};
  StringFromGUID2(CLSID_DesktopApplication, server, 64);
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT,
                    (std::wstring(L"CLSID\\") + server + L"\\LocalServer32").c_str(), 0, KEY_READ,
                    &raw) == ERROR_SUCCESS) {
    const zb::ScopedRegistryKey key(raw);
    registeredBefore_ = true;
  }
  const ProgramRun run = RunProductProgram({L"/RegServer"});
  ok_ = run.exitCode == 0;
  EXPECT_TRUE(ok_) << run.output();
}

ProductRegistration::~ProductRegistration() {
  if (registeredBefore_) return;
  const ProgramRun run = RunProductProgram({L"/UnregServer"});
  EXPECT_EQ(run.exitCode, 0u) << run.output();
}

HWND FindProductWindow(DWORD processId) {
  HWND window = nullptr;
  // Each search goes on after the last window found, so windows of this class that belong to
  // another process are passed over.
  while ((window = FindWindowExW(nullptr, window, L"KoruFrame", nullptr)) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == processId) return window;
  }
  return nullptr;
}

std::wstring WindowText(HWND window) {
  // GetWindowText would give only the caption that the system keeps; the
  // message reaches the window's own process, and a control there answers
  // with its text. Bounded, should that process hang.
  wchar_t text[16384] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, sizeof text / sizeof text[0],
                      reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 10000, &copied);
  return text;
}

std::wstring AwaitText(HWND window, const std::wstring& part) {
  const ULONGLONG deadline = GetTickCount64() + 10000;
  std::wstring text = WindowText(window);
  while (text.find(part) == std::wstring::npos && GetTickCount64() < deadline) {
    Sleep(20);
    text = WindowText(window);
  }
  return text;
}

std::unique_ptr<ProductProcess> ProductProcess::Start(const std::vector<std::wstring>& arguments) {
  // CreateProcessW may write into the command line, so it gets a buffer that can be changed.
  std::wstring commandLine = CommandLine(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    ADD_FAILURE() << "cannot start ZentavoSim.exe, error " << GetLastError();
    return nullptr;
  }
  const zb::ScopedKernelHandle thread(info.hThread);
  std::unique_ptr<ProductProcess> product(new ProductProcess());
  product->process_.reset(info.hProcess);
  product->id_ = info.dwProcessId;
  const ULONGLONG deadline = GetTickCount64() + kStartTimeoutMs;
  while (!(product->window_ = FindProductWindow(product->id_))) {
    DWORD exitCode = 0;
    if (product->WaitForEnd(0, &exitCode)) {
      ADD_FAILURE() << "ZentavoSim.exe ended with " << exitCode << " before its window opened";
      return nullptr;
    }
    if (GetTickCount64() > deadline) {
      ADD_FAILURE() << "ZentavoSim.exe opened no window in time";
      // Killed before the return destroys product: its destructor then finds nothing running and
      // does not spend the grace time of Close.
      product->Kill();
      return nullptr;
    }
    Sleep(20);
  }
  return product;
}

std::unique_ptr<ProductProcess> ProductProcess::Adopt(HWND window) {
  std::unique_ptr<ProductProcess> product(new ProductProcess());
  GetWindowThreadProcessId(window, &product->id_);
  // The three access rights serve waiting, Kill and reading the exit code. The adopted process now
  // belongs to the holder, whose destructor closes it.
  product->process_.reset(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION,
                                      FALSE, product->id_));
  product->window_ = window;
  if (!product->process_) return nullptr;
  return product;
}

ProductProcess::~ProductProcess() {
  if (running()) Close();
}

bool ProductProcess::running() const {
  return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

bool ProductProcess::WaitForEnd(DWORD ms, DWORD* exitCode) {
  if (WaitForSingleObject(process_.get(), ms) != WAIT_OBJECT_0) return false;
  if (exitCode) GetExitCodeProcess(process_.get(), exitCode);
  return true;
}

DWORD ProductProcess::Close(DWORD graceMs) {
  DWORD exitCode = 0xFFFFFFFF;
  // Posted rather than sent, so a hung product cannot block the test here; with the window already
  // gone, only the wait for the process remains.
  if (IsWindow(window_)) PostMessageW(window_, WM_CLOSE, 0, 0);
  if (!WaitForEnd(graceMs, &exitCode)) {
    ADD_FAILURE() << "ZentavoSim.exe did not end after its window was closed";
    Kill();
    GetExitCodeProcess(process_.get(), &exitCode);
  }
  return exitCode;
}

void ProductProcess::Kill() {
  TerminateProcess(process_.get(), 77);
  // TerminateProcess returns before the process is gone; without this wait, Close could read
  // STILL_ACTIVE instead of 77.
  WaitForSingleObject(process_.get(), 10000);
}

}  // namespace zsim::testing
