#pragma once

// zvimport's commands and options, parsed from the wide command line.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zvimport {

enum class Command { Help, Version, Import, Check, Status, NewCompany, Message };

struct Options {
  Command command = Command::Help;
  // Help: the command whose options to show; none for the overview.
  std::optional<Command> helpTopic;
  std::wstring operand;  // the FILE of import and check, the CODE of message

  std::optional<std::wstring> dll;  // default: ZentavoBridge.dll beside the program
  bool text = false;                // import: hand the document over as text
  bool noCheck = false;             // import: no check of the document first
  bool json = false;                // one JSON object on stdout instead of text
  bool quiet = false;               // import: no progress on stderr
  std::array<short, 3> minVersion{1, 0, 0};
  std::optional<std::wstring> connectText1;  // absent: a null text
  std::optional<std::wstring> connectText2;
  std::wstring progressLabel = L"Importing";  // empty: the library reports no progress
  // import: give up once Zentavo has not answered for this many seconds.
  std::optional<unsigned> answerTimeoutSeconds;
  bool simulate = false;
  std::optional<std::wstring> company;       // implies simulate
  std::optional<std::wstring> refusalsFile;  // import: every refused request, as JSON Lines
};

struct ParseResult {
  Options options;
  std::wstring error;  // empty when the command line is sound
};

// |arguments| without the program name.
ParseResult ParseCommandLine(const std::vector<std::wstring>& arguments);

// The --help text: commands and exit statuses.
std::wstring UsageText();
// One command's --help text: what it does, its options and exit statuses.
std::wstring CommandUsageText(Command command);

// "13", "13.0" or "13.0.0": each part a signed 16-bit number; missing parts are 0.
std::optional<std::array<short, 3>> ParseVersion(const std::wstring& text);

// A whole decimal int, sign allowed; nothing else around it.
std::optional<int> ParseInteger(const std::wstring& text);

}  // namespace zvimport
