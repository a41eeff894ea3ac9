#pragma once

// ZentavoSim.exe, the separate product, as the tests start and end it. Every
// process started here ends within a bounded time: closed through its window,
// or killed when it does not end.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/scoped_resource.h"
#include "support/program_process.h"

namespace zsim::testing {

std::wstring ProductProgramPath();

// A path in the temporary folder, unique to this test process, removed (with
// the product's temporary file beside it) when the holder goes.
class ScratchFile {
 public:
  explicit ScratchFile(const std::wstring& name);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

using ProgramRun = zb_test::ProgramRun;

// Runs ZentavoSim.exe with |arguments| to its end; killed (and a test
// failure) after |timeoutMs|.
ProgramRun RunProductProgram(const std::vector<std::wstring>& arguments, DWORD timeoutMs = 60000);

// The product's COM registration for the holder's lifetime: /RegServer now,
// /UnregServer at the end, so that no later test finds it; a registration
// that was there before is left as it was.
class ProductRegistration {
 public:
  ProductRegistration();
  ~ProductRegistration();
  ProductRegistration(const ProductRegistration&) = delete;
  ProductRegistration& operator=(const ProductRegistration&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  bool registeredBefore_ = false;
};

// The product's window that belongs to |processId|; null when none.
HWND FindProductWindow(DWORD processId);
std::wstring WindowText(HWND window);
// The window's text once it holds |part| (the product redraws a little
// after each call); the last text read when it still does not after 10 s.
std::wstring AwaitText(HWND window, const std::wstring& part);

class ProductProcess {
 public:
  // Starts ZentavoSim.exe with |arguments| and waits until its window is
  // open; null (and a test failure) when it does not open in time.
  static std::unique_ptr<ProductProcess> Start(const std::vector<std::wstring>& arguments);
  // The process of an already running product, found by its window.
  static std::unique_ptr<ProductProcess> Adopt(HWND window);
  // Closes the product unless it has ended.
  ~ProductProcess();
  ProductProcess(const ProductProcess&) = delete;
  ProductProcess& operator=(const ProductProcess&) = delete;

  DWORD id() const { return id_; }
  HWND window() const { return window_; }
  bool running() const;

  // Closes the window and waits for the process to end; kills it (and fails
  // the test) when it has not ended after |graceMs|. Its exit code.
  DWORD Close(DWORD graceMs = 20000);
  // Ends it at once, as a crash would.
  void Kill();
  // Whether it ends within |ms|; its exit code in |exitCode|.
  bool WaitForEnd(DWORD ms, DWORD* exitCode = nullptr);

 private:
  ProductProcess() = default;
  zb::ScopedKernelHandle process_;
  DWORD id_ = 0;
  HWND window_ = nullptr;
};

}  // namespace zsim::testing
