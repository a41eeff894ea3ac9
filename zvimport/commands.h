#pragma once

// zvimport's commands. Each returns the program's exit status (exit_codes.h).

#include "command_line.h"

namespace zvimport {

int RunImportCommand(const Options& options);
int RunCheck(const Options& options);
int RunStatus(const Options& options);
int RunNewCompany(const Options& options);
int RunMessage(const Options& options);
int RunVersion(const Options& options);

}  // namespace zvimport
