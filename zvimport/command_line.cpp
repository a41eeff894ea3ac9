/*
 * Turns the arguments after the program name into Options or an error text, and holds the help
 * texts. ParseCommandLine settles the command first, then walks the rest from left to right. Each
 * option is looked up in kOptions, which says whether it takes a value and which commands accept
 * it, and Apply then stores it. The first fault ends the walk with error set and the options
 * stored so far still in the result, so error has to be looked at before options.
 */
#include "command_line.h"

#include <cerrno>
#include <climits>
#include <cwchar>

namespace zvimport {

namespace {

// An entry holds the syntax of an option only; its effect sits in Apply, matched by the same name.
// An entry without a branch there would be accepted and do nothing.
struct OptionSpec {
  const wchar_t* name;
  bool takesValue;
  // The commands it applies to, as a bit set of 1 << Command.
  unsigned commands;
};

// Each enumerator has to stay below the bit width of unsigned, or the shift is undefined.
constexpr unsigned Bit(Command command) { return 1u << static_cast<unsigned>(command); }
// Check is left out, so "check --dll X" is refused as an option that does not apply, not as an
// unknown one.
constexpr unsigned kLoadsLibrary = Bit(Command::Import) | Bit(Command::NewCompany) |
                                   Bit(Command::Message) | Bit(Command::Status) |
                                   Bit(Command::Version);
// Message and Version load the DLL but are not in this set, so they refuse --simulate and
// --company.
constexpr unsigned kOpensProduct =
    Bit(Command::Import) | Bit(Command::NewCompany) | Bit(Command::Status);
// NewCompany opens the product yet is not in this set: --min-version and the connect texts are
// refused there.
constexpr unsigned kAsksForSdk = Bit(Command::Import) | Bit(Command::Status);
constexpr unsigned kPrintsJson = Bit(Command::Import) | Bit(Command::Check) | Bit(Command::Status);

// Names match whole and by case, without abbreviations. The two spellings of quiet need an entry
// each. "--", "--help" and "-h" have none, because ParseCommandLine deals with them before it
// looks here.
constexpr OptionSpec kOptions[] = {
    {L"--dll", true, kLoadsLibrary},
    {L"--text", false, Bit(Command::Import)},
    {L"--no-check", false, Bit(Command::Import)},
    {L"--min-version", true, kAsksForSdk},
    {L"--connect-text1", true, kAsksForSdk},
    {L"--connect-text2", true, kAsksForSdk},
    {L"--label", true, Bit(Command::Import)},
    {L"--no-progress", false, Bit(Command::Import)},
    {L"-q", false, Bit(Command::Import)},
    {L"--quiet", false, Bit(Command::Import)},
    {L"--answer-timeout", true, Bit(Command::Import)},
    {L"--json", false, kPrintsJson},
    {L"--simulate", false, kOpensProduct},
    {L"--company", true, kOpensProduct},
    {L"--refusals", true, Bit(Command::Import)},
};

// Serves both the first argument and the topic after help, so "help --version" finds its topic
// too. The dashed spellings count as commands in those two places only.
std::optional<Command> CommandNamed(const std::wstring& name) {
  if (name == L"import") return Command::Import;
  if (name == L"check") return Command::Check;
  if (name == L"status") return Command::Status;
  if (name == L"new-company") return Command::NewCompany;
  if (name == L"message") return Command::Message;
  if (name == L"version" || name == L"--version") return Command::Version;
  if (name == L"help" || name == L"--help" || name == L"-h" || name == L"/?") return Command::Help;
  return std::nullopt;
}

// Gives the spelling for error messages, and CommandNamed accepts each one of them. The switch has
// no default, so a compiler that checks switches can point out an enumerator added later.
const wchar_t* CommandName(Command command) {
  switch (command) {
    case Command::Import:
      return L"import";
    case Command::Check:
      return L"check";
    case Command::Status:
      return L"status";
    case Command::NewCompany:
      return L"new-company";
    case Command::Message:
      return L"message";
    case Command::Version:
      return L"--version";
    case Command::Help:
      break;
  }
  return L"help";
}

// The pointer leads into the static table and stays valid for the whole run. The name has to come
// without its "=value" part, as the comparison is for equality.
const OptionSpec* FindOption(const std::wstring& name) {
  for (const OptionSpec& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// Stores one option's value; an empty result means it was accepted.
std::wstring Apply(Options& options, const std::wstring& name, const std::wstring& value) {
  // Options are stored in the order given, so the last one wins: "--label A --no-progress" ends
  // with an empty label, the reverse order with A. Nothing switches a flag off again.
  if (name == L"--dll") {
    options.dll = value;
  } else if (name == L"--text") {
    options.text = true;
  } else if (name == L"--no-check") {
    options.noCheck = true;
  } else if (name == L"--min-version") {
    // The version is parsed in full before anything is stored, so a bad value leaves minVersion as
    // it was.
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
    // An empty label is what stands for no progress; there is no flag for it. "--label=" therefore
    // has the same effect.
    options.progressLabel.clear();
  } else if (name == L"-q" || name == L"--quiet") {
    options.quiet = true;
  } else if (name == L"--answer-timeout") {
    const std::optional<int> seconds = ParseInteger(value);
    // The lower bound refuses 0 and also keeps a negative number from becoming a huge one in the
    // cast to unsigned below.
    if (!seconds || *seconds < 1) {
      return L"--answer-timeout wants a whole number of seconds from 1, not '" + value + L"'";
    }
    options.answerTimeoutSeconds = static_cast<unsigned>(*seconds);
  } else if (name == L"--json") {
    options.json = true;
  } else if (name == L"--simulate") {
    options.simulate = true;
  } else if (name == L"--company") {
    options.company = value;
    // A company file implies the simulator, so code that asks whether to simulate need look at
    // this one flag only, whether or not --simulate was given.
    options.simulate = true;
  } else if (name == L"--refusals") {
    options.refusalsFile = value;
  }
  return L"";
}

// The numbers are plain text, not drawn from the exit constants, so a changed status has to be
// changed here as well, and in the short lists that the other commands' texts carry.
constexpr wchar_t kExitStatusText[] =
    LR"(Exit status:
  0    done: imported (result 1000), the document is sound, an import can start
  1    another failure: a result code not told apart below; message: a code
       without a message; new-company: no file chosen, or Zentavo did not
       create it
  2    usage error: unknown command or option, missing or bad argument
  3    a file cannot be read: the request document or the --company file, or
       another program holds the request document open
  4    ZentavoBridge.dll cannot be loaded or lacks one of its exports
  5    the simulated product could not start, or its company not be saved
  6    Zentavo is not running, too old, without its SDK, or closed meanwhile:
       fix that, then run the same command again
  7    the company open in Zentavo is not new and empty: open a new company
       file, then import again
  8    the request document is damaged: fix it; nothing was imported (unless
       --no-check was given)
  9    Zentavo refused a request of the document; the company keeps what it
       accepted before
  10   imported, but Zentavo refused some requests and went on (the document
       says onError="continueOnError"); the company holds the rest
  11   Zentavo did not answer within --answer-timeout; the company keeps what
       it acknowledged, and may yet take the chunk it was working on
  12   zvimport crashed; the company may hold part of the document
  130  interrupted by Ctrl+C; the company keeps what was submitted until then
)";

// Part of the help of import, status and new-company, the same three as in kOpensProduct. A
// command added to that set needs this block in its text too.
constexpr wchar_t kProductOptionsText[] =
    LR"(  --dll PATH          the ZentavoBridge.dll to load (default: the one beside
                      zvimport.exe)
  --simulate          start the simulated Zentavo product in this process
                      first, on a new company, and show what the company
                      holds afterwards
  --company FILE      as --simulate, on a company file that the simulator
                      saved earlier (made new if FILE does not exist); the
                      company is saved back to FILE afterwards
)";

// Goes with kAsksForSdk: the help of import and of status includes it. The default version named
// here is text only and does not follow a change of the default in Options.
constexpr wchar_t kSdkOptionsText[] =
    LR"(  --min-version V     the lowest SDK version accepted, e.g. 13.0.0
                      (default 1.0.0)
  --connect-text1 T   the first text for the SDK's Connect (default: none)
  --connect-text2 T   the second text for Connect (default: none)
)";

}  // namespace

// Accepts a decimal number only if it fills the whole text: "+5" gives 5 and "007" gives 7, while
// "12x" stops at index 2 of 3 and gives nothing.
std::optional<int> ParseInteger(const std::wstring& text) {
  if (text.empty()) return std::nullopt;
  wchar_t* end = nullptr;
  // wcstol sets errno when the number is out of range but does not clear it on success, so a value
  // left by an earlier call would refuse a good number.
  errno = 0;
  const long value = std::wcstol(text.c_str(), &end, 10);
  // Where long is 32 bits wide, as on Windows, errno alone reports an overflow; the comparisons
  // with the int limits matter where long is wider.
  if (errno != 0 || end != text.c_str() + text.size() || value < INT_MIN || value > INT_MAX) {
    return std::nullopt;
  }
  // wcstol skips leading blanks, which a whole number does not have.
  if (text[0] != L'-' && text[0] != L'+' && (text[0] < L'0' || text[0] > L'9')) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

// Parts that are not given stay 0. For "13.2" the first round reads "13" and moves start to 3, the
// second finds no further dot, reads "2" and returns 13, 2, 0.
std::optional<std::array<short, 3>> ParseVersion(const std::wstring& text) {
  std::array<short, 3> version{0, 0, 0};
  size_t start = 0;
  for (size_t part = 0;; ++part) {
    if (part == version.size()) return std::nullopt;
    const size_t dot = text.find(L'.', start);
    // After a trailing dot, start equals the length of the text, for which substr gives an empty
    // piece instead of throwing; ParseInteger then refuses it. So "13." and "13..0" are both
    // errors.
    const std::wstring piece = text.substr(start, dot == std::wstring::npos ? dot : dot - start);
    const std::optional<int> number = ParseInteger(piece);
    // The range is tested before the narrowing, which would otherwise turn 40000 into -25536.
    if (!number || *number < SHRT_MIN || *number > SHRT_MAX) return std::nullopt;
    version[part] = static_cast<short>(*number);
    if (dot == std::wstring::npos) return version;
    start = dot + 1;
  }
}

ParseResult ParseCommandLine(const std::vector<std::wstring>& arguments) {
  ParseResult result;
  Options& options = result.options;
  if (arguments.empty()) {
    // A usage error like any other: the overview goes where errors go.
    std::wstring usage = UsageText();
    while (!usage.empty() && usage.back() == L'\n') usage.pop_back();
    result.error = L"no command given\n\n" + usage + L"\n";
    return result;
  }

  // The command has to come first: "--json check FILE" fails with '--json' as an unknown command.
  // Behind the command, options and operand may be mixed in any order.
  const std::optional<Command> command = CommandNamed(arguments[0]);
  if (!command) {
    result.error = L"unknown command '" + arguments[0] +
                   L"'; the commands are import, check, status, new-company and message";
    return result;
  }
  options.command = *command;
  // Help leaves before the option loop, so whatever follows it is read as a topic and not as an
  // option: "help --json" is an error. "help help" is accepted and leaves helpTopic as it was.
  if (options.command == Command::Help) {
    if (arguments.size() > 1) {
      const std::optional<Command> topic = CommandNamed(arguments[1]);
      if (!topic || arguments.size() > 2) {
        result.error = L"help takes one command name, for example: zvimport help import";
        return result;
      }
      if (*topic != Command::Help) options.helpTopic = *topic;
    }
    return result;
  }

  // A flag, since an empty operand is still an operand: after "check" and an empty argument,
  // another argument is one too many.
  bool haveOperand = false;
  bool optionsEnded = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    // Only the first "--" is dropped. What follows is an operand even with a leading dash, so
    // "check -- -odd.xml" reads the file -odd.xml; a second "--" would itself be the operand.
    if (!optionsEnded && argument == L"--") {
      optionsEnded = true;
      continue;
    }
    // Help wins over whatever comes later and over a missing operand, but not over a fault further
    // left, which has already returned. Nor does it win as the value of an option: "--label
    // --help" sets the label to "--help".
    if (!optionsEnded && (argument == L"--help" || argument == L"-h")) {
      options.helpTopic = options.command;
      options.command = Command::Help;
      return result;
    }
    // "-5" is a code for message, not an option.
    const bool looksLikeOption = !optionsEnded && argument.size() > 1 && argument[0] == L'-' &&
                                 !(options.command == Command::Message && ParseInteger(argument));
    // A lone "-" is too short to count as an option and becomes the operand. "-5" gets past this
    // test for message only; for import it is an unknown option.
    if (looksLikeOption) {
      // The first equals sign splits, so "--label=a=b" has the value "a=b". Without one, equals is
      // npos and substr returns the whole argument as the name.
      const size_t equals = argument.find(L'=');
      const std::wstring name = argument.substr(0, equals);
      const OptionSpec* known = FindOption(name);
      if (!known) {
        result.error = L"unknown option '" + name + L"' (see zvimport " +
                       CommandName(options.command) + L" --help)";
        return result;
      }
      // Tested before a value is fetched, so the message names the misplaced option itself and not
      // a value that is missing after it.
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
          // The next argument is taken whatever it looks like, "--label -q" making "-q" the label,
          // and the step of i keeps the loop from reading it again as an option or operand.
          value = arguments[++i];
        } else {
          result.error = L"option " + name + L" needs a value";
          return result;
        }
      } else if (equals != std::wstring::npos) {
        result.error = L"option " + name + L" takes no value";
        return result;
      }
      // Apply writes straight into result.options, and its empty text on success leaves error
      // empty, which is how a good result is told from a bad one.
      result.error = Apply(options, name, value);
      if (!result.error.empty()) return result;
      continue;
    }
    // Whether the command takes an operand at all is judged after the loop. Thus "status a" is
    // told that status takes no argument, while "status a b" already fails here on 'b'.
    if (haveOperand) {
      result.error = L"unexpected argument '" + argument + L"'";
      return result;
    }
    options.operand = argument;
    haveOperand = true;
  }

  // Help has returned by now on both of its ways, so the commands that take no operand are Status,
  // NewCompany and Version.
  const bool needsOperand = options.command == Command::Import ||
                            options.command == Command::Check ||
                            options.command == Command::Message;
  if (needsOperand && !haveOperand) {
    result.error = options.command == Command::Message
                       ? L"message needs a result code, for example: zvimport message 1006"
                       : std::wstring(CommandName(options.command)) + L" needs a FILE";
  } else if (!needsOperand && haveOperand) {
    result.error = options.command == Command::NewCompany
                       ? L"new-company takes no FILE; it asks for one in a dialog"
                       : std::wstring(CommandName(options.command)) + L" takes no argument";
  } else if (options.command == Command::Message && !ParseInteger(options.operand)) {
    // The code is only tested here and stays text in operand, so whoever uses it has to parse it
    // again. A number beyond the range of int, such as 99999999999, ends up here too.
    result.error = L"'" + options.operand + L"' is not a whole number";
  }
  return result;
}

// Also the text after "no command given", where its trailing newlines are cut first. In the raw
// strings every blank and line break is printed, so indenting them like code would change the
// output.
std::wstring UsageText() {
  return std::wstring(
             LR"(usage: zvimport COMMAND [OPTIONS]

Commands:
  import FILE     check the ZVXML request document FILE, then import it into
                  the company open in Zentavo, with progress
  check FILE      read FILE offline as an import would: its request elements
                  and chunks, or the first damage and where it is; needs
                  neither Zentavo nor the DLL
  status          tell whether an import could start now: Zentavo running,
                  its SDK version, the open company's accounts, the DLL
  new-company     have Zentavo create a new company file, chosen in a dialog
  message CODE    print the message of a result code
  --version       print zvimport's version and the DLL's
  help COMMAND    the options of one command (or: zvimport COMMAND --help)

Zentavo must be running (or --simulate given), and an import needs a company
that is new and empty (at most 3 accounts).

)") + kExitStatusText;
}

// Where a text is put together, its first literal is made a wstring, because + does not join two
// plain literals. The shared blocks have to follow the "Options:" line and end in a newline, as
// the next piece starts right behind them.
std::wstring CommandUsageText(Command command) {
  switch (command) {
    case Command::Import:
      // Import alone among the commands' own texts ends with the full table of exit statuses; the
      // others list just the ones they name themselves. The keys listed under --json are plain
      // text as well.
      return std::wstring(
                 LR"(usage: zvimport import [OPTIONS] FILE

Checks FILE as 'zvimport check' does and refuses a damaged document before
anything reaches Zentavo; then imports it into the company open in Zentavo
(ExportFileToDesktop), with progress on stderr: on a console a bar, elsewhere
a line every few seconds. A failed import is followed by the probe of
'zvimport status' and a word on what to do next.

Options:
  --no-check          import without checking FILE first
  --text              read FILE as UTF-8 and hand the document over as text
                      (ExportXMLToDesktop; no progress reports)
)") + kSdkOptionsText +
             LR"(  --label TEXT        the progress label (default "Importing")
  --no-progress       an empty label: the library reports no progress
  -q, --quiet         no progress on stderr
  --refusals FILE     write every request Zentavo refused to FILE, one JSON
                      object a line: index, name, request_id, status_code,
                      status_message
  --answer-timeout S  give up (exit status 11) once Zentavo has not answered
                      for S seconds; without it zvimport waits, and says so
                      on stderr every 30 s (with --text or --no-progress,
                      Zentavo is seen to answer only when the import ends)
  --json              one JSON object on stdout instead of text, the same
                      keys for every outcome (null where one does not apply):
                      file, ok, result, message, reason, elements_total,
                      elements_submitted, elements_accepted,
                      chunks_submitted, refused_before_import, damage,
                      refusal, refused_requests, file_changed, status,
                      company, exit_code, cause, next_step
)" + kProductOptionsText +
             L"\n" + kExitStatusText;
    case Command::Check:
      return std::wstring(
          LR"(usage: zvimport check [--json] FILE

Reads FILE offline exactly as an import cuts it, screens every piece that an
import sends for bytes that XML forbids, and reads the header, each request
element and the document's end by the well-formedness rules of XML 1.0 and
of namespaces, the same on every system. Prints the encoding, the header, the
request elements by kind and the chunks an import submits, or the first
damage: why, its byte, line and column, and the request element that holds
it. Needs neither Zentavo nor the DLL.

Options:
  --json              one JSON object on stdout instead of text: ok,
                      elements, chunks, element_kinds and, when damaged,
                      damage {message, byte, line, column, element}

Exit status: 0 sound, 3 FILE cannot be read, 8 damaged, 2 usage error.
)");
    case Command::Status:
      return std::wstring(
                 LR"(usage: zvimport status [OPTIONS]

Asks Zentavo what an import needs of it, the way the library asks: whether
it runs, its SDK version against the one required, and how many accounts the
open company holds against the at most 3 of a new one; and names the DLL
that would be loaded, with its file version.

Options:
)") + kSdkOptionsText +
             LR"(  --json              one JSON object on stdout instead of text
)" + kProductOptionsText +
             LR"(
Exit status: 0 an import can start, 6 Zentavo not running or too old, 7 the
company is not new and empty, 4 the DLL cannot be used, 2 usage error.
)";
    case Command::NewCompany:
      return std::wstring(
                 LR"(usage: zvimport new-company [OPTIONS]

Has Zentavo create a new company file, chosen in a save dialog
(CreateNewCompanyFile).

Options:
)") + kProductOptionsText +
             LR"(
Exit status: 0 created, 1 no file chosen or not created, 6 Zentavo not
running or its automation object not usable, 4 the DLL cannot be used.
)";
    // --dll stands in the usage line instead of the shared product block, since that block would
    // also offer --simulate and --company, which message refuses. The text for Version does the
    // same.
    case Command::Message:
      return LR"(usage: zvimport message [--dll PATH] CODE

Prints the message that the library gives for the result code CODE
(GetErrorInfo).

Exit status: 0 the code has a message, 1 it has none, 4 the DLL cannot be
used, 2 usage error.
)";
    case Command::Version:
      return LR"(usage: zvimport --version [--dll PATH]

Prints zvimport's version, and the path and file version of the
ZentavoBridge.dll that it loads.

Exit status: 0, or 4 when the DLL cannot be loaded.
)";
    // Help has no text of its own and leaves the switch for the general one, which also answers a
    // value outside the enumeration.
    case Command::Help:
      break;
  }
  return UsageText();
}

}  // namespace zvimport
