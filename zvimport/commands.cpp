#include "commands.h"

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "answer_watch.h"
#include "bridge_library.h"
#include "console_output.h"
#include "exit_codes.h"
#include "import_progress.h"
#include "interrupt_handler.h"
#include "json_object.h"
#include "outcome.h"
#include "platform/com_apartment.h"
#include "platform/scoped_resource.h"
#include "product_probe.h"
#include "report_json.h"
#include "request_check.h"
#include "simulated_product.h"
#include "text/owned_bstr.h"
#include "xml_lite_pass.h"
#include "zb_version.h"

namespace zvimport {

namespace {

// ---------------------------------------------------------------------------
// Pieces shared by the commands. Results go to stdout: text, or with --json
// one JSON object and nothing else. Complaints, notes and progress go to
// stderr.
// ---------------------------------------------------------------------------

void Complain(const std::wstring& text) { Err().Write(L"zvimport: " + text + L"\n"); }

// A failure's cause and, always last, what to do about it.
void ComplainOutcome(const Outcome& outcome) {
  if (outcome.exit == kExitSuccess) return;
  Err().WriteUtf8("zvimport: " + outcome.cause + "\nzvimport: what to do: " + outcome.nextStep +
                  "\n");
}

void PrintJson(const JsonObject& json) { Out().WriteUtf8(json.Text() + "\n"); }

std::wstring HexResult(HRESULT result) {
  wchar_t text[16] = {};
  wsprintfW(text, L"0x%08lX", static_cast<unsigned long>(result));
  return text;
}

std::optional<std::string> ReadWholeFile(const std::wstring& path, std::wstring& error) {
  zb::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    error = L"cannot read '" + path + L"': " + SystemErrorText(GetLastError());
    return std::nullopt;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) {
    error = L"cannot read '" + path + L"': " + SystemErrorText(GetLastError());
    return std::nullopt;
  }
  if (size.QuadPart >= 0x7FFFFFFF) {
    error = L"'" + path + L"' is 2 GiB or larger, more than can be read";
    return std::nullopt;
  }
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!bytes.empty() &&
      (!ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) ||
       read != bytes.size())) {
    error = L"cannot read '" + path + L"': " + SystemErrorText(GetLastError());
    return std::nullopt;
  }
  return bytes;
}

// Whether the file can be opened the way the library opens it: for reading,
// shared with nobody.
bool OpensUnshared(const std::wstring& path) {
  const zb::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid();
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

wchar_t* OptionalText(const std::optional<std::wstring>& text) {
  return text ? const_cast<wchar_t*>(text->c_str()) : nullptr;
}

// ZentavoBridge.dll in the folder of the running program.
std::wstring DefaultBridgePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return L"ZentavoBridge.dll";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) +
         L"ZentavoBridge.dll";
}

std::wstring BridgePath(const Options& options) {
  return options.dll ? *options.dll : DefaultBridgePath();
}

std::string RequiredVersionText(const Options& options) {
  const auto& v = options.minVersion;
  return VersionText(v[0], v[1], v[2]);
}

const Outcome kLibraryUnusable{
    kExitLibraryUnusable, "",
    "put the ZentavoBridge.dll of this kit beside zvimport.exe, or name it with --dll"};

// The DLL with |wanted| exports, or null with |failure| saying why not.
std::unique_ptr<BridgeLibrary> LoadBridge(const Options& options, unsigned wanted,
                                          Outcome& failure) {
  auto library = std::make_unique<BridgeLibrary>(BridgePath(options), wanted);
  if (library->ok()) return library;
  failure = kLibraryUnusable;
  failure.cause = WideToUtf8(library->error());
  return nullptr;
}

// A command that ends before it could do its work: the complaint, and with
// --json the one object that a script still expects.
int EndEarly(const Options& options, JsonObject json, const Outcome& outcome) {
  ComplainOutcome(outcome);
  if (options.json) {
    json.AddBool("ok", false);
    AddOutcome(json, outcome);
    PrintJson(json);
  }
  return outcome.exit;
}

// What a command that calls the product needs around the call: COM on this
// thread, as a host initialises it, and the simulated product when asked
// for; afterwards the company is shown and saved back. The product stops
// before COM goes.
class ProductSession {
 public:
  explicit ProductSession(bool json) : json_(json) {}

  // Success when ready; otherwise why not.
  Outcome Open(const Options& options) {
    if (FAILED(com_.hr())) {
      return {kExitFailed,
              "cannot initialise COM on this thread: " + WideToUtf8(HexResult(com_.hr())),
              "run zvimport from an ordinary console or script"};
    }
    if (!options.simulate) return {};
    std::wstring error;
    bool companyUnreadable = false;
    product_ = SimulatedProduct::Start(options.company, Notes(), error, companyUnreadable);
    if (product_) return {};
    if (companyUnreadable) {
      return {kExitUnreadable, WideToUtf8(error),
              "name a company file that the simulator saved, or a new file name"};
    }
    return {kExitSimulatorFailed, WideToUtf8(error),
            "make sure no other simulated or real Zentavo runs in this session"};
  }

  const SimulatedProduct* product() const { return product_.get(); }
  OutputStream& Notes() const { return json_ ? Err() : Out(); }

  // The command's exit code, once the simulated company is shown and saved.
  int Close(int status) {
    if (!product_) return status;
    if (!json_) product_->PrintCompany(Out());
    std::wstring error;
    if (!product_->SaveBack(Notes(), error)) {
      ComplainOutcome({kExitSimulatorFailed, WideToUtf8(error),
                       "choose a --company file in a folder you can write to"});
      if (status == kExitSuccess) status = kExitSimulatorFailed;
    }
    return status;
  }

 private:
  bool json_;
  zb::ComApartment com_;
  std::unique_ptr<SimulatedProduct> product_;
};

// ---------------------------------------------------------------------------
// import
// ---------------------------------------------------------------------------

// The document as --text hands it over, or nothing with |failure| saying why.
std::optional<std::wstring> DocumentText(const std::string& bytes, const std::wstring& path,
                                         Outcome& failure) {
  const size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const int size = static_cast<int>(bytes.size() - skip);
  const int length = size ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + skip,
                                                size, nullptr, 0)
                          : 0;
  if (size && length == 0) {
    failure = {kExitUnreadable,
               "'" + WideToUtf8(path) + "' is not UTF-8 text, which --text reads it as",
               "save the document as UTF-8, or import it without --text"};
    return std::nullopt;
  }
  std::wstring text(static_cast<size_t>(length), L'\0');
  if (length) MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, size, &text[0], length);
  return text;
}

// The check, with Windows' XML reader when it can be had.
CheckReport CheckDocument(const std::string& bytes) {
  XmlLitePass xml;
  if (!xml.ok()) Complain(L"the request elements are not read as XML: " + xml.error());
  return CheckRequestDocument(bytes.data(), static_cast<int64_t>(bytes.size()),
                              xml.ok() ? &xml : nullptr);
}

Outcome Unreadable(const std::wstring& error) {
  return {kExitUnreadable, WideToUtf8(error),
          "check the path, and close any program that holds the file open"};
}

void PrintDamage(const CheckFailure& failure) {
  Out().WriteUtf8("damaged: " + DescribeFailure(failure) + "\n");
  if (failure.elementStart) {
    Out().WriteUtf8("  request element " + std::to_string(failure.elementIndex) +
                    " begins at byte " + std::to_string(failure.elementStart->offset) + " (line " +
                    std::to_string(failure.elementStart->line) + ", column " +
                    std::to_string(failure.elementStart->column) + ")\n");
  }
}

constexpr char kNoAnswerStep[] =
    "look at Zentavo's window and close what it shows; then make a new company file and import "
    "the whole document into it";

// The size of the file at |path|; 0 when it cannot be told.
int64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                              data.nFileSizeLow);
}

// When zvimport tells that Zentavo does not answer, and when it gives up: a
// time-out shorter than the usual first warning brings the warning forward,
// so that the user hears of it before zvimport gives up.
AnswerWatch::Terms AnswerTerms(const Options& options) {
  AnswerWatch::Terms terms;
  if (options.answerTimeoutSeconds) {
    terms.timeout = std::chrono::seconds(*options.answerTimeoutSeconds);
    terms.firstWarning = std::min(terms.firstWarning, *terms.timeout / 2);
  }
  return terms;
}

// How many request elements reached the product, as far as anything tells.
std::optional<int64_t> SubmittedElements(int code, bool checked, int64_t total,
                                         bool reportsProgress, const ImportProgress& progress) {
  if (code == ZENTAVO_RESULT_SUCCESS) {
    // Without the check's total only the library's count is known, which
    // counts attempts.
    if (checked) return total;
    return std::nullopt;
  }
  // A report comes after each chunk the product accepted; none came, none was.
  if (reportsProgress) return progress.submitted().value_or(0);
  return std::nullopt;
}

}  // namespace

int RunImport(const Options& options) {
  const std::wstring path = FullPath(options.operand);
  // Ctrl+C from the start: until the import runs, nothing reached Zentavo.
  const SimulatedProduct* simulated = nullptr;
  InterruptHandler interrupt(options.json, [&simulated] {
    if (simulated) simulated->RemoveRegistration();
  });
  JsonObject result;
  result.AddText("file", WideToUtf8(path));
  JsonObject early = result;
  early.AddNull("result").AddBool("refused_before_import", false);

  // The whole document for the check (and for --text); without either, only
  // whether it can be opened.
  std::optional<std::string> bytes;
  std::wstring error;
  if (!options.noCheck || options.text) {
    const CheckProgress reading(options.quiet ? nullptr : &Err(), options.operand, FileSize(path));
    bytes = ReadWholeFile(path, error);
    if (!bytes) return EndEarly(options, early, Unreadable(error));
  } else {
    const zb::ScopedFileHandle probe(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                 nullptr));
    if (!probe) {
      return EndEarly(
          options, early,
          Unreadable(L"cannot read '" + path + L"': " + SystemErrorText(GetLastError())));
    }
  }
  Outcome failure;
  std::wstring documentText;
  if (options.text) {
    std::optional<std::wstring> text = DocumentText(*bytes, path, failure);
    if (!text) return EndEarly(options, early, failure);
    documentText = std::move(*text);
  }

  const std::unique_ptr<BridgeLibrary> library = LoadBridge(
      options, (options.text ? kExportXMLToDesktop : kExportFileToDesktop) | kGetErrorInfo,
      failure);
  if (!library) return EndEarly(options, early, failure);

  ProductSession session(options.json);
  failure = session.Open(options);
  if (failure.exit != kExitSuccess) return EndEarly(options, early, failure);
  simulated = session.product();
  // Shows and saves the simulated company, then says how the import ended.
  const auto finish = [&](const Outcome& outcome) {
    const int status = session.Close(outcome.exit);
    ComplainOutcome(outcome);
    if (options.json) {
      if (session.product()) result.AddObject("company", session.product()->CompanyJson());
      Outcome final = outcome;
      if (status != outcome.exit) {
        final = {static_cast<ExitCode>(status), "the simulated company could not be saved",
                 "choose a --company file in a folder you can write to"};
      }
      result.AddBool("ok", status == kExitSuccess);
      AddOutcome(result, final);
      PrintJson(result);
    }
    return status;
  };

  // Offline, before anything reaches the product.
  const bool checked = !options.noCheck;
  int64_t total = 0;
  if (checked) {
    const CheckReport report = [&] {
      const CheckProgress checking(options.quiet ? nullptr : &Err(), options.operand,
                                   static_cast<int64_t>(bytes->size()));
      return CheckDocument(*bytes);
    }();
    if (report.failure) {
      if (!options.json) PrintDamage(*report.failure);
      result.AddNull("result")
          .AddText("message", report.failure->message)
          .AddNumber("elements_total", std::nullopt)
          .AddNumber("elements_submitted", 0)
          .AddBool("refused_before_import", true)
          .AddObject("damage", DamageJson(*report.failure));
      return finish(DamagedDocumentOutcome(WideToUtf8(options.operand)));
    }
    total = report.elementCount;
  }
  bytes.reset();

  const auto& v = options.minVersion;
  zb::OwnedBstr responses;
  const bool reportsProgress = !options.text && !options.progressLabel.empty();
  ImportProgress progress(reportsProgress && !options.quiet ? &Err() : nullptr,
                          options.progressLabel, total);
  int code = 0;
  bool timedOut = false;
  std::string timeoutText;
  {
    const CancelImportFunction cancel =
        ExportOf<CancelImportFunction>(library->module(), ZENTAVOBRIDGE_EXPORT_CANCEL_IMPORT);
    interrupt.EnterImport(progress, cancel);
    const AnswerWatch watch(Err(), progress, AnswerTerms(options), cancel,
                            [&interrupt](const std::string& cause) {
                              interrupt.EndAtOnce(cause, kExitNoAnswer, kNoAnswerStep);
                            });
    if (!options.quiet) {
      Err().Write(L"importing '" + path + (options.text ? L"' as text\n" : L"'\n"));
    }
    if (options.text) {
      code = library->exportXmlToDesktop(
          v[0], v[1], v[2], OptionalText(options.connectText1), OptionalText(options.connectText2),
          const_cast<wchar_t*>(documentText.c_str()),
          const_cast<wchar_t*>(options.progressLabel.c_str()), responses.put());
    } else {
      code = library->exportFileToDesktop(
          v[0], v[1], v[2], OptionalText(options.connectText1), OptionalText(options.connectText2),
          const_cast<wchar_t*>(path.c_str()), const_cast<wchar_t*>(options.progressLabel.c_str()),
          ImportProgress::Callback(), responses.put());
    }
    progress.Finish(code == ZENTAVO_RESULT_SUCCESS);
    timedOut = watch.timedOut();
    if (timedOut) timeoutText = watch.TimeoutText();
  }
  const std::wstring message = library->Message(code).value_or(L"");
  if (!options.json) Out().Write(L"result " + std::to_wstring(code) + L": " + message + L"\n");

  const std::optional<int64_t> submitted =
      SubmittedElements(code, checked, total, reportsProgress, progress);
  result.AddNumber("result", code)
      .AddText("message", WideToUtf8(message))
      .AddNumber("elements_total", checked ? std::optional<int64_t>(total) : std::nullopt)
      .AddNumber("elements_submitted", submitted)
      .AddBool("refused_before_import", false)
      .AddNull("damage");
  if (code == ZENTAVO_RESULT_SUCCESS) return finish({});
  // Stopped on purpose: the library has wound the session down.
  if (interrupt.interrupted()) {
    result.AddBool("interrupted", true);
    return finish(
        {kExitInterrupted, InterruptedText(submitted, total), InterruptHandler::kRestartStep});
  }
  if (timedOut) {
    return finish({kExitNoAnswer, timeoutText, kNoAnswerStep});
  }

  // The library says little; ask the product, and the document, what it was.
  ImportFacts facts;
  facts.result = code;
  facts.requiredVersion = RequiredVersionText(options);
  facts.product = ProbeProduct(options.minVersion, options.connectText1, options.connectText2);
  facts.submitted = submitted;
  facts.checkedSound = checked;
  facts.fileLocked = !options.text && !OpensUnshared(path);
  if (!checked && code == ZENTAVO_RESULT_UNKNOWN_EXCEPTION) {
    std::wstring ignored;
    if (const std::optional<std::string> again = ReadWholeFile(path, ignored)) {
      facts.foundDamagedAfter = CheckDocument(*again).failure.has_value();
    }
  }
  if (!options.json) Out().WriteUtf8(FormatFindings(facts.product, facts.requiredVersion));
  result.AddObject("status", FindingsJson(facts.product, facts.requiredVersion));
  return finish(ImportOutcome(facts));
}

// ---------------------------------------------------------------------------
// check
// ---------------------------------------------------------------------------

int RunCheck(const Options& options) {
  const InterruptHandler interrupt(options.json, nullptr);
  const std::string name = WideToUtf8(options.operand);
  std::wstring error;
  const CheckProgress checking(&Err(), options.operand, FileSize(options.operand));
  const std::optional<std::string> bytes = ReadWholeFile(options.operand, error);
  if (!bytes) {
    JsonObject early;
    early.AddText("file", name);
    return EndEarly(options, early, {kExitUnreadable, WideToUtf8(error), "check the path"});
  }
  const CheckReport report = CheckDocument(*bytes);
  const Outcome outcome = report.failure ? DamagedDocumentOutcome(name) : Outcome{};
  if (options.json) {
    JsonObject json = CheckJson(report, name);
    AddOutcome(json, outcome);
    PrintJson(json);
  } else {
    Out().WriteUtf8(FormatCheckReport(report, name));
    if (report.failure) Out().WriteUtf8("what to do: " + outcome.nextStep + "\n");
  }
  return outcome.exit;
}

// ---------------------------------------------------------------------------
// status
// ---------------------------------------------------------------------------

int RunStatus(const Options& options) {
  ProductSession session(options.json);
  const Outcome opened = session.Open(options);
  if (opened.exit != kExitSuccess) return EndEarly(options, JsonObject(), opened);
  const std::string required = RequiredVersionText(options);
  const ProductFindings product =
      ProbeProduct(options.minVersion, options.connectText1, options.connectText2);
  const LibraryFindings library = ProbeLibrary(BridgePath(options));
  Outcome outcome = StatusOutcome(product, required, library.usable);
  if (outcome.exit == kExitLibraryUnusable) outcome.cause = WideToUtf8(library.error);

  if (!options.json) {
    std::wstring libraryLine = L"library: " + library.path;
    if (!library.fileVersion.empty()) libraryLine += L", file version " + library.fileVersion;
    if (!library.usable) libraryLine += L" (not usable)";
    Out().WriteUtf8(FormatFindings(product, required));
    Out().Write(libraryLine + L"\n");
    if (outcome.exit == kExitSuccess) Out().Write(L"ready: an import can start\n");
  }
  const int status = session.Close(outcome.exit);
  ComplainOutcome(outcome);
  if (options.json) {
    JsonObject json = FindingsJson(product, required);
    JsonObject dll;
    dll.AddText("path", WideToUtf8(library.path))
        .AddBool("usable", library.usable)
        .AddText("file_version", WideToUtf8(library.fileVersion));
    json.AddObject("library", dll);
    json.AddBool("ok", status == kExitSuccess);
    AddOutcome(json, outcome);
    PrintJson(json);
  }
  return status;
}

// ---------------------------------------------------------------------------
// new-company
// ---------------------------------------------------------------------------

int RunNewCompany(const Options& options) {
  Outcome failure;
  const std::unique_ptr<BridgeLibrary> library =
      LoadBridge(options, kCreateNewCompanyFile | kGetErrorInfo, failure);
  if (!library) return EndEarly(options, JsonObject(), failure);
  ProductSession session(false);
  failure = session.Open(options);
  if (failure.exit != kExitSuccess) return EndEarly(options, JsonObject(), failure);
  const int code = library->createNewCompanyFile();
  Out().Write(L"result " + std::to_wstring(code) + L": " + library->Message(code).value_or(L"") +
              L"\n");
  const Outcome outcome = NewCompanyOutcome(code);
  const int status = session.Close(outcome.exit);
  ComplainOutcome(outcome);
  return status;
}

// ---------------------------------------------------------------------------
// message
// ---------------------------------------------------------------------------

int RunMessage(const Options& options) {
  Outcome failure;
  const std::unique_ptr<BridgeLibrary> library = LoadBridge(options, kGetErrorInfo, failure);
  if (!library) return EndEarly(options, JsonObject(), failure);
  const int code = *ParseInteger(options.operand);
  const std::wstring message = library->Message(code).value_or(L"");
  if (message.empty()) {
    Out().Write(std::to_wstring(code) + L": (no message; not a result code)\n");
    return kExitFailed;
  }
  Out().Write(std::to_wstring(code) + L": " + message + L"\n");
  return kExitSuccess;
}

// ---------------------------------------------------------------------------
// --version
// ---------------------------------------------------------------------------

int RunVersion(const Options& options) {
  Out().Write(L"zvimport " + Utf8ToWide(ZB_VERSION_TEXT) + L"\n");
  const LibraryFindings library = ProbeLibrary(BridgePath(options));
  Out().Write(
      L"ZentavoBridge.dll " +
      (library.fileVersion.empty() ? std::wstring(L"(no version record)") : library.fileVersion) +
      L": " + library.path + (library.usable ? L"\n" : L" (not usable)\n"));
  if (library.usable) return kExitSuccess;
  Outcome outcome = kLibraryUnusable;
  outcome.cause = WideToUtf8(library.error);
  ComplainOutcome(outcome);
  return kExitLibraryUnusable;
}

}  // namespace zvimport
