#pragma once

// What zvimport's exit status tells a script. Kept in one place because the
// help text, the guide and the tests all promise these numbers.

namespace zvimport {

enum ExitCode : int {
  kExitSuccess = 0,          // done: the library returned 1000, the document is sound, ready
  kExitFailed = 1,           // another failure: a result code not told apart below, a code
                             // without a message, a company file dialog cancelled
  kExitUsage = 2,            // unknown command or option, missing or bad argument
  kExitUnreadable = 3,       // the request or company file cannot be read or opened
  kExitLibraryUnusable = 4,  // the DLL cannot be loaded or lacks an export
  kExitSimulatorFailed = 5,  // the simulated product could not start, or its company not be saved
  kExitProductUnusable = 6,  // Zentavo not running, too old, without its SDK, or gone meanwhile
  kExitCompanyNotEmpty = 7,  // the open company is not new and empty
  kExitDocumentDamaged = 8,  // the request document is damaged
  kExitRequestRefused = 9,   // Zentavo refused a request of the document
  kExitImportedWithRefusals = 10,  // imported, but Zentavo refused some requests and went on
  kExitNoAnswer = 11,              // Zentavo did not answer within --answer-timeout
  kExitCrashed = 12,               // zvimport itself crashed
  kExitInterrupted = 130,          // Ctrl+C or Ctrl+Break
};

}  // namespace zvimport
