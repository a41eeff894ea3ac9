#pragma once

// What zvimport's exit status tells a script. Kept in one place because the
// help text, the documentation and the tests all promise these numbers.

namespace zvimport {

enum ExitCode : int {
  kExitSuccess = 0,          // the library returned 1000, or the document is sound
  kExitFailed = 1,           // the library returned another code, or the document is damaged
  kExitUsage = 2,            // unknown command or option, missing or bad argument
  kExitInputUnreadable = 3,  // the request or company file cannot be read
  kExitLibraryUnusable = 4,  // the DLL cannot be loaded or lacks an export
  kExitSimulatorFailed = 5,  // the simulated product could not start, or its company not be saved
};

}  // namespace zvimport
