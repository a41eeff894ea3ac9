// ZentavoSim.exe: the simulated Zentavo product as a program of its own, a COM
// local server that other processes reach through the type-library
// marshaller, as they reach the real product.

#include <objbase.h>
#include <windows.h>

#include <string>
#include <vector>

#include "company_listing.h"
#include "platform/com_apartment.h"
#include "platform/scoped_resource.h"
#include "product/desktop_sdk.h"
#include "product_options.h"
#include "product_run.h"
#include "registration.h"

namespace {

// To a console as wide text; to a file or pipe as UTF-8.
void Write(DWORD stream, const std::wstring& text) {
  const HANDLE handle = GetStdHandle(stream);
  // A process without standard streams gets a null handle; the text is then dropped.
  if (!handle || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  DWORD written = 0;
  // GetConsoleMode succeeds only on a console handle, which makes it the test for redirected
  // output.
  if (GetConsoleMode(handle, &mode)) {
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  // The first call only measures and the second converts. Explicit lengths keep a terminating NUL
  // out of the output.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  if (size <= 0) return;
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size,
                      nullptr, nullptr);
  WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Returns the status it is given, so that callers can report and return in one statement.
int Fail(int status, const std::wstring& text) {
  Write(STD_ERROR_HANDLE, L"ZentavoSim: " + text + L"\n");
  return status;
}

std::wstring ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    // A path that does not fit is cut and the buffer's full size returned, so only a smaller
    // result is whole. Otherwise the buffer doubles: 260, 520, 1040.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

int Register(bool replaceForeign) {
  const zb::ComApartment com;
  const std::wstring error = zsim::RegisterProductServer(ProgramPath(), replaceForeign);
  if (!error.empty()) return Fail(zsim::kExitRegistration, error);
  return zsim::kExitDone;
}

int Unregister() {
  const zb::ComApartment com;
  std::wstring kept;
  const std::wstring error = zsim::UnregisterProductServer(ProgramPath(), kept);
  if (!error.empty()) return Fail(zsim::kExitRegistration, error);
  // Registrations left alone are not a failure: they are listed on the error stream and the exit
  // status stays that of success.
  if (!kept.empty()) {
    Write(STD_ERROR_HANDLE,
          L"ZentavoSim: left in place, as it belongs to another server:\n" + kept);
  }
  return zsim::kExitDone;
}

int Print(const std::wstring& path) {
  const std::optional<zsim::Company> company = zsim::Company::Load(path);
  if (!company) {
    return Fail(zsim::kExitCompanyFile,
                L"'" + path + L"' is not a company file that the simulated product can read");
  }
  Write(STD_OUTPUT_HANDLE, zsim::CompanyListing(*company));
  return zsim::kExitDone;
}

// Matches by window class alone, with any title and in whichever process. Wait and Close both rely
// on it.
HWND FindProductWindow() { return FindWindowA(kZentavoMainWindowClass, nullptr); }

int Wait(unsigned seconds) {
  // The ull suffix makes the product 64 bits wide; a large number of seconds would overflow 32
  // bits.
  const ULONGLONG deadline = GetTickCount64() + seconds * 1000ull;
  for (;;) {
    // Looking before checking the deadline means that "--wait 0" still looks once.
    if (FindProductWindow()) return zsim::kExitDone;
    if (GetTickCount64() >= deadline) {
      return Fail(zsim::kExitGaveUp,
                  L"no product window opened within " + std::to_wstring(seconds) + L" seconds");
    }
    Sleep(50);
  }
}

int Close(unsigned seconds) {
  const HWND window = FindProductWindow();
  // With no window open there is nothing to close, which counts as success.
  if (!window) return zsim::kExitDone;
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  // Opened before the close request, so that the handle still names this process if it ends at
  // once; its id could be reused by then. SYNCHRONIZE is the right that waiting needs.
  const zb::ScopedKernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  // Posted rather than sent, so a busy window cannot block this call and the time limit below
  // covers the wait.
  PostMessageW(window, WM_CLOSE, 0, 0);
  if (process && WaitForSingleObject(process.get(), seconds * 1000) != WAIT_OBJECT_0) {
    return Fail(zsim::kExitGaveUp,
                L"the product did not end within " + std::to_wstring(seconds) + L" seconds");
  }
  return zsim::kExitDone;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Skips argv[0], the program's own name.
  const std::vector<std::wstring> arguments(argv + 1, argv + argc);
  const zsim::ProductCommandLine parsed = zsim::ParseProductCommandLine(arguments);
  if (!parsed.error.empty()) {
    return Fail(zsim::kExitUsage, parsed.error + L"\n\n" + zsim::ProductUsageText());
  }
  const zsim::ProductOptions& options = parsed.options;
  switch (options.command) {
    case zsim::ProductCommand::Help:
      Write(STD_OUTPUT_HANDLE, zsim::ProductUsageText());
      return zsim::kExitDone;
    case zsim::ProductCommand::RegisterServer:
      return Register(options.force);
    case zsim::ProductCommand::UnregisterServer:
      return Unregister();
    case zsim::ProductCommand::Print:
      // The parser stores the path whenever it accepts Print, so company holds a value here.
      return Print(*options.company);
    case zsim::ProductCommand::Wait:
      return Wait(options.seconds);
    case zsim::ProductCommand::Close:
      return Close(options.seconds);
    case zsim::ProductCommand::Run:
      // Only Run leaves the switch; the other commands have returned by now.
      break;
  }
  std::wstring error;
  const int status = zsim::RunProduct(options, error);
  if (status != zsim::kExitDone) return Fail(status, error);
  return status;
}
