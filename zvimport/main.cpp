// zvimport: imports ZVXML request documents into Zentavo through
// ZentavoBridge.dll, bound as any host binds it, checks documents offline,
// and tells whether Zentavo is ready for an import. Built as
// zvimport_program.dll, started by zvimport.exe.

#include <windows.h>

#include <exception>
#include <new>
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
    Err().Write(L"zvimport: " + parsed.error +
                L"\nzvimport: what to do: see 'zvimport --help' for the commands and 'zvimport "
                L"COMMAND --help' for the options of one\n");
    return kExitUsage;
  }
  const Options& options = parsed.options;
  switch (options.command) {
    case Command::Help:
      Out().Write(options.helpTopic ? CommandUsageText(*options.helpTopic) : UsageText());
      return argc > 1 ? kExitSuccess : kExitUsage;
    case Command::Version:
      return RunVersion(options);
    case Command::Import:
      return RunImportCommand(options);
    case Command::Check:
      return RunCheck(options);
    case Command::Status:
      return RunStatus(options);
    case Command::NewCompany:
      return RunNewCompany(options);
    case Command::Message:
      return RunMessage(options);
  }
  return kExitUsage;
}

// A crash must not end the process with a status a script takes for
// success (under Wine an unhandled exception has been seen to exit with 0).
// The heap may be what broke, so this writes with a stack buffer and the
// console handle alone, and ends the process at once.
LONG WINAPI EndCrashedProcess(EXCEPTION_POINTERS* pointers) {
  char line[96] =
      "zvimport: crashed (exception 0x00000000); the company may hold part of the document\n";
  const DWORD code =
      pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionCode : 0;
  const char digits[] = "0123456789ABCDEF";
  for (int i = 0; i < 8; ++i) line[31 + i] = digits[(code >> (28 - 4 * i)) & 0xF];
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(lstrlenA(line)), &written,
            nullptr);
  TerminateProcess(GetCurrentProcess(), zvimport::kExitCrashed);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// Called by zvimport.exe once it has confined the DLL search to the system
// folder; see launcher.cpp.
extern "C" __declspec(dllexport) int __cdecl ZvimportMain(int argc, wchar_t** argv) {
  SetUnhandledExceptionFilter(EndCrashedProcess);
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Files are read through a window; what is held whole is a document
    // imported --text (as bytes and as its text), one chunk's requests, and
    // the document's end behind the request block.
    zvimport::Err().Write(
        L"zvimport: out of memory: the command needed more than this 32-bit program's 2 GiB of "
        L"address space could give (a document imported with --text is held whole, and again "
        L"as its text)\n");
  } catch (const std::exception& failure) {
    zvimport::Err().Write(L"zvimport: " + zvimport::Utf8ToWide(failure.what()) + L"\n");
  }
  return zvimport::kExitFailed;
}
