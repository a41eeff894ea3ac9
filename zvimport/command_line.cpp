#include "command_line.h"

#include <cerrno>
#include <climits>
#include <cwchar>

namespace zvimport {

namespace {

struct OptionSpec {
  const wchar_t* name;
  bool takesValue;
  // The commands it applies to, as a bit set of 1 << Command.
  unsigned commands;
};

constexpr unsigned Bit(Command command) { return 1u << static_cast<unsigned>(command); }
constexpr unsigned kCallsLibrary =
    Bit(Command::Import) | Bit(Command::NewCompany) | Bit(Command::Message);
constexpr unsigned kOpensProduct = Bit(Command::Import) | Bit(Command::NewCompany);

constexpr OptionSpec kOptions[] = {
    {L"--dll", true, kCallsLibrary},
    {L"--text", false, Bit(Command::Import)},
    {L"--min-version", true, Bit(Command::Import)},
    {L"--connect-text1", true, Bit(Command::Import)},
    {L"--connect-text2", true, Bit(Command::Import)},
    {L"--label", true, Bit(Command::Import)},
    {L"--no-progress", false, Bit(Command::Import)},
    {L"--simulate", false, kOpensProduct},
    {L"--company", true, kOpensProduct},
};

std::optional<Command> CommandNamed(const std::wstring& name) {
  if (name == L"import") return Command::Import;
  if (name == L"new-company") return Command::NewCompany;
  if (name == L"message") return Command::Message;
  if (name == L"check") return Command::Check;
  if (name == L"help" || name == L"--help" || name == L"-h" || name == L"/?") return Command::Help;
  return std::nullopt;
}

const wchar_t* CommandName(Command command) {
  switch (command) {
    case Command::Import:
      return L"import";
    case Command::NewCompany:
      return L"new-company";
    case Command::Message:
      return L"message";
    case Command::Check:
      return L"check";
    case Command::Help:
      break;
  }
  return L"help";
}

const OptionSpec* FindOption(const std::wstring& name) {
  for (const OptionSpec& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// Stores one option's value; an empty result means it was accepted.
std::wstring Apply(Options& options, const std::wstring& name, const std::wstring& value) {
  if (name == L"--dll") {
    options.dll = value;
  } else if (name == L"--text") {
    options.text = true;
  } else if (name == L"--min-version") {
    const std::optional<std::array<short, 3>> version = ParseVersion(value);
    if (!version) {
      return L"--min-version wants a version like 13.0.0 (up to three numbers from -32768 to "
             L"32767), not '" +
             value + L"'";
    }
    options.minVersion = *version;
  } else if (name == L"--connect-text1") {
    options.connectText1 = value;
  } else if (name == L"--connect-text2") {
    options.connectText2 = value;
  } else if (name == L"--label") {
    options.progressLabel = value;
  } else if (name == L"--no-progress") {
    options.progressLabel.clear();
  } else if (name == L"--simulate") {
    options.simulate = true;
  } else if (name == L"--company") {
    options.company = value;
    options.simulate = true;
  }
  return L"";
}

}  // namespace

std::optional<int> ParseInteger(const std::wstring& text) {
  if (text.empty()) return std::nullopt;
  wchar_t* end = nullptr;
  errno = 0;
  const long value = std::wcstol(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size() || value < INT_MIN || value > INT_MAX) {
    return std::nullopt;
  }
  // wcstol skips leading blanks, which a whole number does not have.
  if (text[0] != L'-' && text[0] != L'+' && (text[0] < L'0' || text[0] > L'9')) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

std::optional<std::array<short, 3>> ParseVersion(const std::wstring& text) {
  std::array<short, 3> version{0, 0, 0};
  size_t start = 0;
  for (size_t part = 0;; ++part) {
    if (part == version.size()) return std::nullopt;
    const size_t dot = text.find(L'.', start);
    const std::wstring piece = text.substr(start, dot == std::wstring::npos ? dot : dot - start);
    const std::optional<int> number = ParseInteger(piece);
    if (!number || *number < SHRT_MIN || *number > SHRT_MAX) return std::nullopt;
    version[part] = static_cast<short>(*number);
    if (dot == std::wstring::npos) return version;
    start = dot + 1;
  }
}

ParseResult ParseCommandLine(const std::vector<std::wstring>& arguments) {
  ParseResult result;
  Options& options = result.options;
  if (arguments.empty()) return result;

  const std::optional<Command> command = CommandNamed(arguments[0]);
  if (!command) {
    result.error = L"unknown command '" + arguments[0] +
                   L"'; the commands are import, new-company, message and check";
    return result;
  }
  options.command = *command;
  if (options.command == Command::Help) return result;

  bool haveOperand = false;
  bool optionsEnded = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (!optionsEnded && argument == L"--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && (argument == L"--help" || argument == L"-h")) {
      options.command = Command::Help;
      return result;
    }
    // "-5" is a code for message, not an option.
    const bool looksLikeOption = !optionsEnded && argument.size() > 1 && argument[0] == L'-' &&
                                 !(options.command == Command::Message && ParseInteger(argument));
    if (looksLikeOption) {
      const size_t equals = argument.find(L'=');
      const std::wstring name = argument.substr(0, equals);
      const OptionSpec* known = FindOption(name);
      if (!known) {
        result.error = L"unknown option '" + name + L"' (see zvimport --help)";
        return result;
      }
      if (!(known->commands & Bit(options.command))) {
        result.error =
            L"option " + name + L" does not apply to '" + CommandName(options.command) + L"'";
        return result;
      }
      std::wstring value;
      if (known->takesValue) {
        if (equals != std::wstring::npos) {
          value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
          value = arguments[++i];
        } else {
          result.error = L"option " + name + L" needs a value";
          return result;
        }
      } else if (equals != std::wstring::npos) {
        result.error = L"option " + name + L" takes no value";
        return result;
      }
      result.error = Apply(options, name, value);
      if (!result.error.empty()) return result;
      continue;
    }
    if (haveOperand) {
      result.error = L"unexpected argument '" + argument + L"'";
      return result;
    }
    options.operand = argument;
    haveOperand = true;
  }

  const bool needsOperand = options.command != Command::NewCompany;
  if (needsOperand && !haveOperand) {
    result.error = options.command == Command::Message
                       ? L"message needs a result code, for example: zvimport message 1006"
                       : std::wstring(CommandName(options.command)) + L" needs a FILE";
  } else if (!needsOperand && haveOperand) {
    result.error = L"new-company takes no FILE; it asks for one in a dialog";
  } else if (options.command == Command::Message && !ParseInteger(options.operand)) {
    result.error = L"'" + options.operand + L"' is not a whole number";
  }
  return result;
}

std::wstring UsageText() {
  return LR"(usage: zvimport COMMAND [OPTIONS]

Commands:
  import FILE         import the ZVXML request document FILE into the company
                      open in Zentavo (ExportFileToDesktop), with a progress bar
  new-company         have Zentavo create a new company file, chosen in a save
                      dialog (CreateNewCompanyFile)
  message CODE        print the message of a result code (GetErrorInfo)
  check FILE          read FILE offline as an import would and report its
                      encoding, header, request elements and chunks, or where
                      and why an import would stop; needs neither Zentavo nor
                      the DLL

Options:
  --dll PATH          the ZentavoBridge.dll to load (default: the one beside
                      zvimport.exe)
  --text              import: read FILE as UTF-8 and hand the document over as
                      text (ExportXMLToDesktop; no progress reports)
  --min-version V     import: the lowest SDK version accepted, e.g. 13.0.0
                      (default 1.0.0)
  --connect-text1 T   import: the first text for the SDK's Connect (default:
                      none)
  --connect-text2 T   import: the second text for Connect (default: none)
  --label TEXT        import: the progress label (default "Importing")
  --no-progress       import: an empty label; the library reports no progress
  --simulate          import, new-company: start the simulated Zentavo product
                      in this process first, on a new company, and print what
                      the company holds afterwards
  --company FILE      as --simulate, on a company file that the simulator
                      saved earlier (made new if FILE does not exist); the
                      company is saved back to FILE afterwards

Zentavo must be running (or --simulate given), and an import needs a company
that is new and empty (at most 3 accounts).

Exit status:
  0  the library returned 1000 (Success); check: the document is sound
  1  the library returned another result code; check: the document is damaged;
     message: the code has no message
  2  usage error: unknown command or option, missing or bad argument
  3  FILE (or the --company file) cannot be read
  4  the DLL cannot be loaded or lacks one of its exports
  5  the simulated product could not start, or its company not be saved
)";
}

}  // namespace zvimport
