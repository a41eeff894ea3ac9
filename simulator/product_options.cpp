/*
 * Turns the command line into one command, its options and the faults to inject, and supplies the
 * usage text. A single loop takes the arguments left to right; options with values move the shared
 * index past them, and the first error ends the loop. Small parsers for numbers, codes and
 * versions answer nullopt for bad text, which the loop turns into a message. Rules that concern
 * the whole line are checked after the loop, so they do not depend on the order of the arguments.
 */
#include "product_options.h"

#include <array>
#include <cerrno>
#include <cwchar>
#include <cwctype>

namespace zsim {

namespace {

bool SameSwitch(const std::wstring& argument, const wchar_t* name) {
  // COM and installers spell these either way and in any case.
  if (argument.size() < 2 || (argument[0] != L'/' && argument[0] != L'-')) return false;
  // Only one leading character is dropped: "/regserver" and "-REGSERVER" match "RegServer", but
  // "--RegServer" does not, as its second dash is compared with the name.
  return _wcsicmp(argument.c_str() + 1, name) == 0;
}

std::optional<unsigned long> ParseUnsigned(const std::wstring& text, int base) {
  // wcstoul would skip leading white space and accept a sign, turning "-1" into a huge number.
  // Requiring a digit first rules out both.
  if (text.empty() || !std::iswxdigit(text[0])) return std::nullopt;
  wchar_t* end = nullptr;
  // wcstoul sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  const unsigned long value = std::wcstoul(text.c_str(), &end, base);
  // Text left over at end, as in "12x", makes the whole value invalid. The last test matters only
  // where unsigned long is wider than 32 bits.
  if (errno != 0 || *end != L'\0' || value > 0xFFFFFFFFul) return std::nullopt;
  return value;
}

std::optional<unsigned> ParseCount(const std::wstring& text) {
  // Narrows the first character from a hexadecimal to a decimal digit. The cast below loses
  // nothing, as ParseUnsigned lets no more than 32 bits through.
  if (text.empty() || !std::iswdigit(text[0])) return std::nullopt;
  const std::optional<unsigned long> value = ParseUnsigned(text, 10);
  if (!value) return std::nullopt;
  return static_cast<unsigned>(*value);
}

// A failure code: "0x8..." in hexadecimal or a negative decimal number.
std::optional<HRESULT> ParseFailure(const std::wstring& text) {
  // Wide enough for both spellings: up to 0xFFFFFFFF in hexadecimal and down to -4294967295 in
  // decimal.
  std::optional<long long> value;
  if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
    if (const auto hex = ParseUnsigned(text.substr(2), 16)) value = static_cast<long long>(*hex);
  } else if (text.size() > 1 && text[0] == L'-') {
    // The minus sign is cut off first, because ParseCount refuses signs.
    if (const auto magnitude = ParseCount(text.substr(1)))
      value = -static_cast<long long>(*magnitude);
  }
  if (!value) return std::nullopt;
  // Both spellings meet in the same 32 bits: "0x80004005" and "-2147467259" each give E_FAIL.
  const HRESULT result = static_cast<HRESULT>(static_cast<unsigned long>(*value));
  // Success codes are refused: "0x1" is one, and "-4294967295" wraps to 1 as well.
  if (!FAILED(result)) return std::nullopt;
  return result;
}

std::optional<std::array<short, 3>> ParseVersion(const std::wstring& text) {
  std::array<short, 3> version{0, 0, 0};
  size_t start = 0;
  for (size_t part = 0; part < 3; ++part) {
    const size_t dot = text.find(L'.', start);
    const bool last = part == 2;
    if (last != (dot == std::wstring::npos)) return std::nullopt;
    std::wstring piece = text.substr(start, last ? std::wstring::npos : dot - start);
    const bool negative = !piece.empty() && piece[0] == L'-';
    const std::optional<unsigned> magnitude = ParseCount(negative ? piece.substr(1) : piece);
    // A short runs from -32768 to 32767, hence one more for negative parts. An empty part, as in
    // "13..0", has no magnitude and fails here too.
    if (!magnitude || *magnitude > (negative ? 32768u : 32767u)) return std::nullopt;
    version[part] = static_cast<short>(negative ? -static_cast<long>(*magnitude)
                                                : static_cast<long>(*magnitude));
    // After the third part dot is npos and this wraps to 0, but the loop ends before start is used
    // again.
    start = dot + 1;
  }
  return version;
}

// An option that sets a failure: "--name" alone fails with E_FAIL,
// "--name=CODE" with CODE.
struct FailureSwitch {
  const wchar_t* name;
  // A pointer to member, so that one loop can set whichever field a table row names; another
  // option of this form needs only another row.
  HRESULT Faults::*field;
};

constexpr FailureSwitch kFailureSwitches[] = {
    {L"--refuse-service", &Faults::createServiceFailure},
    {L"--refuse-application", &Faults::createApplicationFailure},
    {L"--refuse-connect", &Faults::connectFailure},
    {L"--refuse-session", &Faults::startSessionFailure},
    {L"--refuse-make-company-file", &Faults::makeCompanyFileFailure},
};

// Whole seconds of a stall, at most a day, in milliseconds.
std::optional<DWORD> StallMilliseconds(const std::wstring& text) {
  const std::optional<unsigned> seconds = ParseCount(text);
  // The limit also keeps the product in range: 86400 seconds are 86,400,000 milliseconds, which
  // fit a DWORD.
  if (!seconds || *seconds > 86400) return std::nullopt;
  return static_cast<DWORD>(*seconds) * 1000;
}

}  // namespace

ProductCommandLine ParseProductCommandLine(const std::vector<std::wstring>& arguments) {
  ProductCommandLine parsed;
  // These refer into parsed, so options read before an error stay in the result. Callers must look
  // at error first.
  ProductOptions& options = parsed.options;
  Faults& faults = options.faults;
  // Empty until a command is chosen, which tells an explicit Run (from --company) from none at
  // all: "--company X --close" is an error, while a bare command line is not.
  std::optional<ProductCommand> command;
  const auto setCommand = [&](ProductCommand chosen) {
    // Repeating the same command is allowed, so "--help -h" passes; with two --company options the
    // last path counts.
    if (command && *command != chosen) {
      parsed.error = L"more than one command given";
      return false;
    }
    command = chosen;
    return true;
  };

  for (size_t i = 0; i < arguments.size() && parsed.error.empty(); ++i) {
    const std::wstring& argument = arguments[i];
    // The value of an option that takes one; sets the error when missing.
    const auto value = [&]() -> std::optional<std::wstring> {
      if (i + 1 >= arguments.size()) {
        parsed.error = argument + L" needs a value";
        return std::nullopt;
      }
      // Moves the loop's own index, so the value is not read again as an option. It is taken as it
      // stands: "--journal --fast" names a journal "--fast". The reference argument still denotes
      // the option, which the messages rely on.
      return arguments[++i];
    };
    const auto invalid = [&](const std::wstring& text) {
      parsed.error = L"invalid value '" + text + L"' for " + argument;
    };

    if (SameSwitch(argument, L"RegServer")) {
      // The result can be ignored here, since a conflict sets the error and that ends the loop.
      setCommand(ProductCommand::RegisterServer);
    } else if (SameSwitch(argument, L"UnregServer")) {
      setCommand(ProductCommand::UnregisterServer);
    } else if (SameSwitch(argument, L"Embedding") || SameSwitch(argument, L"Automation")) {
      // COM adds such a switch when it starts a local server. It is a flag and not a command, so
      // it can stand beside --company.
      options.startedByCom = true;
    } else if (argument == L"--help" || argument == L"-h" || argument == L"/?") {
      setCommand(ProductCommand::Help);
    } else if (argument == L"--company" || argument == L"--print") {
      if (const auto path = value()) {
        // --company chooses Run, so it conflicts with the other commands. The path is stored only
        // once the command is accepted.
        if (setCommand(argument == L"--company" ? ProductCommand::Run : ProductCommand::Print)) {
          options.company = *path;
        }
      }
    } else if (argument == L"--force") {
      options.force = true;
    } else if (argument == L"--journal") {
      if (const auto path = value()) options.journal = *path;
    } else if (argument == L"--close") {
      setCommand(ProductCommand::Close);
    } else if (argument == L"--wait") {
      // Leaves the loop at once, because a missing value would otherwise replace the message about
      // two commands.
      if (!setCommand(ProductCommand::Wait)) break;
      if (const auto text = value()) {
        if (const std::optional<unsigned> seconds = ParseCount(*text)) {
          options.seconds = *seconds;
        } else {
          invalid(*text);
        }
      }
    } else if (argument == L"--version") {
      if (const auto text = value()) {
        if (const auto version = ParseVersion(*text)) {
          faults.version = *version;
        } else {
          invalid(*text);
        }
      }
    } else if (argument == L"--fail-version-read") {
      if (const auto text = value()) {
        const std::optional<unsigned> component = ParseCount(*text);
        // Components are numbered from 1, so 0 is refused like 4.
        if (component && *component >= 1 && *component <= 3) {
          faults.failVersionComponent = static_cast<int>(*component);
        } else {
          invalid(*text);
        }
      }
    } else if (argument == L"--fail-submission" || argument == L"--die-in-submission") {
      if (const auto text = value()) {
        const std::optional<unsigned> number = ParseCount(*text);
        // Counting starts at 1. The conditional names a field rather than a value, so a single
        // assignment serves both options, whose fields must share a type.
        if (number && *number >= 1) {
          (argument == L"--fail-submission" ? faults.failSubmissionNumber
                                            : options.dieInSubmission) = *number;
        } else {
          invalid(*text);
        }
      }
    } else if (argument == L"--version-failure" || argument == L"--submission-failure") {
      if (const auto text = value()) {
        // Sets only the code; which component or submission fails is chosen by --fail-version-read
        // and --fail-submission.
        if (const auto failure = ParseFailure(*text)) {
          (argument == L"--version-failure" ? faults.versionFailure : faults.submissionFailure) =
              *failure;
        } else {
          invalid(*text);
        }
      }
    } else if (argument == L"--submission-description") {
      if (const auto text = value()) faults.submissionDescription = *text;
    } else if (argument == L"--no-error-info") {
      faults.submissionErrorInfo = false;
    } else if (argument == L"--empty-ticket") {
      faults.emptyTicket = true;
    } else if (argument == L"--fast") {
      faults.fastMode = true;
    } else if (argument == L"--stall-in-submission") {
      const auto number = value();
      // The second value is asked for only when the first was there, so the index moves in step:
      // "2 30" means submission 2 and 30000 milliseconds.
      const auto seconds = number ? value() : std::nullopt;
      if (number && seconds) {
        const std::optional<unsigned> n = ParseCount(*number);
        const std::optional<DWORD> milliseconds = StallMilliseconds(*seconds);
        // Both values are checked before either is stored, so a bad one leaves the stall unset.
        if (!n || *n < 1) {
          invalid(*number);
        } else if (!milliseconds) {
          invalid(*seconds);
        } else {
          faults.stallSubmissionNumber = *n;
          faults.stallSubmissionMilliseconds = *milliseconds;
        }
      }
    } else if (argument == L"--stall-in-connect" || argument == L"--stall-in-session") {
      if (const auto seconds = value()) {
        if (const std::optional<DWORD> milliseconds = StallMilliseconds(*seconds)) {
          (argument == L"--stall-in-connect" ? faults.stallConnectMilliseconds
                                             : faults.stallStartSessionMilliseconds) =
              *milliseconds;
        } else {
          invalid(*seconds);
        }
      }
    } else {
      bool known = false;
      for (const FailureSwitch& failure : kFailureSwitches) {
        // A row matches on its exact name or on the name followed by "="; "--refuse-services" is
        // neither and ends as an unknown option.
        const std::wstring name = failure.name;
        if (argument == name) {
          faults.*failure.field = E_FAIL;
        } else if (argument.compare(0, name.size() + 1, name + L"=") == 0) {
          // An empty code, as in "--refuse-connect=", is invalid and does not fall back to E_FAIL.
          const std::wstring text = argument.substr(name.size() + 1);
          if (const auto code = ParseFailure(text)) {
            faults.*failure.field = *code;
          } else {
            parsed.error = L"invalid failure code '" + text + L"' for " + name;
          }
        } else {
          continue;
        }
        // Set for a bad code as well, so that its message is not replaced by the one for an
        // unknown option.
        known = true;
        break;
      }
      if (!known) parsed.error = L"unknown option '" + argument + L"'";
    }
  }
  // An error from the loop is kept; the rules below apply only to a line that parsed in full.
  if (parsed.error.empty()) {
    // Without a command the product runs, which covers a start by COM with nothing but its switch.
    options.command = command.value_or(ProductCommand::Run);
    if (options.startedByCom && options.command != ProductCommand::Run) {
      parsed.error = L"-Embedding goes only with running the product";
    } else if (options.force && options.command != ProductCommand::RegisterServer) {
      // Checked here, "--force /RegServer" is as good as "/RegServer --force".
      parsed.error = L"--force goes only with /RegServer";
    }
  }
  return parsed;
}

// Maintained by hand: option names, defaults and exit statuses are written out here, so a change
// to any of them needs the same change in this text. The switches that COM passes are accepted but
// not listed.
std::wstring ProductUsageText() {
  return L"ZentavoSim: the simulated Zentavo product as a program of its own.\n"
         L"\n"
         L"  ZentavoSim /RegServer [--force]  register it as the product's COM local\n"
         L"                              server; a registration of another server stays\n"
         L"                              unless --force\n"
         L"  ZentavoSim /UnregServer     remove its own registration again (another\n"
         L"                              server's stays)\n"
         L"  ZentavoSim [--company PATH] run the product with PATH open (a new company\n"
         L"                              file when PATH does not exist; without it, a new\n"
         L"                              company that has no file) until its window closes\n"
         L"  ZentavoSim --print PATH     list a company file's accounts and its records\n"
         L"                              per kind, one 'Kind: N' line each\n"
         L"  ZentavoSim --wait SECONDS   wait until the product's window is open\n"
         L"  ZentavoSim --close         close the running product and wait (30 s at most)\n"
         L"                              for it to end\n"
         L"\n"
         L"Running, it also takes:\n"
         L"  --journal PATH                  write every call it receives to PATH\n"
         L"  --version A.B.C                 the SDK version it reports (default 13.0.0)\n"
         L"  --fail-version-read N           reading version component N (1-3) fails\n"
         L"  --version-failure CODE          with CODE (default 0x80004005)\n"
         L"  --refuse-service[=CODE]         making the request service fails\n"
         L"  --refuse-application[=CODE]     making the automation object fails\n"
         L"  --refuse-connect[=CODE]         Connect fails\n"
         L"  --refuse-session[=CODE]         StartSession fails\n"
         L"  --empty-ticket                  StartSession gives an empty ticket\n"
         L"  --fail-submission N             the Nth SubmitRequest fails\n"
         L"  --submission-failure CODE       with CODE (default 0x80004005)\n"
         L"  --submission-description TEXT   and TEXT as its error information\n"
         L"  --no-error-info                 or with no error information\n"
         L"  --refuse-make-company-file[=CODE]  MakeCompanyFile fails\n"
         L"  --fast                          accept every request without reading it\n"
         L"  --die-in-submission N           end abruptly as the Nth SubmitRequest arrives\n"
         L"  --stall-in-submission N SECONDS the Nth SubmitRequest answers only after\n"
         L"                                  SECONDS, the window frozen meanwhile\n"
         L"  --stall-in-connect SECONDS      so does every Connect\n"
         L"  --stall-in-session SECONDS      and every StartSession\n"
         L"A CODE is a failure HRESULT: 0x8... or a negative decimal number.\n"
         L"\n"
         L"Exit status: 0 done; 1 bad command line; 2 the company file cannot be read or\n"
         L"written; 3 the registration failed; 4 the product could not start; 5 --wait or\n"
         L"--close gave up.\n";
}

}  // namespace zsim
