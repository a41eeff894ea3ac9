#pragma once

// The command line of ZentavoSim.exe, the simulated product as a program of
// its own.

#include <optional>
#include <string>
#include <vector>

#include "simulator.h"

namespace zsim {

// Exit statuses of the program.
inline constexpr int kExitDone = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitCompanyFile = 2;    // the company file cannot be read or written
inline constexpr int kExitRegistration = 3;   // /RegServer or /UnregServer failed
inline constexpr int kExitCannotStart = 4;    // COM, the class objects or the window failed
inline constexpr int kExitGaveUp = 5;         // --wait or --close ran out of time
inline constexpr int kExitDiedOnPurpose = 9;  // --die-in-submission

enum class ProductCommand {
  Run,               // run as the product until the window closes
  RegisterServer,    // /RegServer
  UnregisterServer,  // /UnregServer
  Print,             // --print PATH
  Wait,              // --wait SECONDS: until some product's window is open
  Close,             // --close: close the running product and wait for it to end
  Help,
};

struct ProductOptions {
  ProductCommand command = ProductCommand::Run;
  // Run: the company file to open (made when missing); Print: the file to
  // print. Run without one starts on a new company that has no file.
  std::optional<std::wstring> company;
  // Run: where each call the product receives is written (journal_file.h).
  std::optional<std::wstring> journal;
  // Run: COM started the program (-Embedding): it ends when its last object
  // is released, as well as when its window closes.
  bool startedByCom = false;
  // kRegisterServer: replace a registration of another server.
  bool force = false;
  Faults faults;
  // Run: the program ends itself, abruptly, as the Nth submission arrives
  // (before the request is read), having withdrawn its class objects only;
  // 0 = never.
  unsigned dieInSubmission = 0;
  // Wait: how long to wait; Close waits as long for the product to end.
  unsigned seconds = 30;
};

struct ProductCommandLine {
  ProductOptions options;
  std::wstring error;  // empty when the command line is sound
};

// |arguments| without the program name.
ProductCommandLine ParseProductCommandLine(const std::vector<std::wstring>& arguments);

std::wstring ProductUsageText();

}  // namespace zsim
