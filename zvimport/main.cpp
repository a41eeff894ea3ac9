// zvimport: imports ZVXML request documents into Zentavo through
// ZentavoBridge.dll, bound as any host binds it, and checks documents offline.

#include <windows.h>

#include <exception>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "console_output.h"
#include "exit_codes.h"

namespace {

int Run(int argc, wchar_t** argv) {
  using namespace zvimport;
  const ParseResult parsed = ParseCommandLine(std::vector<std::wstring>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    Err().Write(L"zvimport: " + parsed.error + L"\n");
    return kExitUsage;
  }
  const Options& options = parsed.options;
  switch (options.command) {
    case Command::Help:
      Out().Write(UsageText());
      return argc > 1 ? kExitSuccess : kExitUsage;
    case Command::Import:
      return RunImport(options);
    case Command::NewCompany:
      return RunNewCompany(options);
    case Command::Message:
      return RunMessage(options);
    case Command::Check:
      return RunCheck(options);
  }
  return kExitUsage;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& failure) {
    zvimport::Err().Write(L"zvimport: " + zvimport::Utf8ToWide(failure.what()) + L"\n");
  }
  return zvimport::kExitFailed;
}
