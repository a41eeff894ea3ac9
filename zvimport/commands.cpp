#include "commands.h"

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "answer_watch.h"
#include "bridge_library.h"
#include "checksummed_source.h"
#include "code_page_converter.h"
#include "console_output.h"
#include "exit_codes.h"
#include "file_fingerprint.h"
#include "import_progress.h"
#include "import_report.h"
#include "interrupt_handler.h"
#include "json_object.h"
#include "outcome.h"
#include "platform/com_apartment.h"
#include "platform/scoped_resource.h"
#include "product_probe.h"
#include "report_json.h"
#include "request_check.h"
#include "segmentation/request_file_opener.h"
#include "segmentation/xml_file_chunker_input.h"
#include "simulated_product.h"
#include "text/owned_bstr.h"
#include "xml_piece_verifier.h"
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

// The request file opened as the library opens it: a path that names a pipe
// or a device is refused before anything is read from it.
zb::ScopedFileHandle OpenRequest(const std::wstring& path, DWORD shareMode, std::wstring& error) {
  zb::OpenedRequestFile opened = zb::OpenRequestFile(path.c_str(), shareMode);
  if (opened.outcome == zb::RequestFileOpening::CannotOpen) {
    error = L"cannot read '" + path + L"': " + SystemErrorText(GetLastError());
  } else if (opened.outcome == zb::RequestFileOpening::NotAFile) {
    error = L"'" + path + L"' is not a file on a disk (a pipe or a device), and is not read";
  }
  return std::move(opened.file);
}

// The request file opened for reading, shared with readers only, with its
// size: nothing, with |error| set, when it cannot be opened or is larger
// than an import can read.
zb::ScopedFileHandle OpenSizedRequest(const std::wstring& path, int64_t& size,
                                      std::wstring& error) {
  zb::ScopedFileHandle file = OpenRequest(path, FILE_SHARE_READ, error);
  if (!file) return file;
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(file.get(), &length)) {
    error = L"cannot read '" + path + L"': " + SystemErrorText(GetLastError());
    return zb::ScopedFileHandle();
  }
  if (length.QuadPart > std::numeric_limits<int32_t>::max()) {
    error = L"'" + path + L"' is 2 GiB or larger, more than an import can read";
    return zb::ScopedFileHandle();
  }
  size = length.QuadPart;
  return file;
}

std::optional<std::string> ReadWholeFile(const std::wstring& path, std::wstring& error) {
  int64_t size = 0;
  const zb::ScopedFileHandle file = OpenSizedRequest(path, size, error);
  if (!file) return std::nullopt;
  std::string bytes(static_cast<size_t>(size), '\0');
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
  std::wstring ignored;
  return OpenRequest(path, 0, ignored).valid();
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

// The check, with the characters of a document in a code page as the
// system converts them for the product.
CheckReport CheckDocument(const std::string& bytes) {
  SystemCodePageConverter converter;
  XmlPieceVerifier verifier(&converter);
  return CheckRequestDocument(bytes.data(), static_cast<int64_t>(bytes.size()), verifier);
}

// A request file checked as it is read, through a window as an import reads
// it, and what was checked: its size, last-write time and checksum.
struct CheckedFile {
  CheckReport report;
  std::optional<FileFingerprint> fingerprint;
};

// Checks the file at |path|, held shared with readers only so that nothing
// changes it while it is read. Nothing, with |error| set, when it cannot be
// opened or read to its end.
std::optional<CheckedFile> CheckFile(const std::wstring& path, std::wstring& error) {
  int64_t size = 0;
  zb::ScopedFileHandle file = OpenSizedRequest(path, size, error);
  if (!file) return std::nullopt;
  CheckedFile checked;
  checked.fingerprint = FingerprintOf(file.get(), std::nullopt);
  zb::XmlFileChunkerInput bytes(std::move(file), size);
  ChecksummedSource source(bytes);
  SystemCodePageConverter converter;
  XmlPieceVerifier verifier(&converter);
  checked.report = CheckRequestDocument(source, verifier);
  const std::optional<uint64_t> checksum = source.Checksum();
  if (source.failed() || !checksum) {
    error = L"cannot read '" + path +
            L"' to its end: it was cut short while it was read, or the disk or the network failed";
    return std::nullopt;
  }
  if (checked.fingerprint) checked.fingerprint->checksum = checksum;
  return checked;
}

Outcome Unreadable(const std::wstring& error) {
  return {kExitUnreadable, WideToUtf8(error),
          "check the path, and close any program that holds the file open"};
}

void PrintDamage(const CheckFailure& failure, uint32_t codePage) {
  Out().WriteUtf8("damaged: " + DescribeFailure(failure, codePage) + "\n");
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

// How many request elements reached the product, as far as anything tells
// without the library's report.
std::optional<int64_t> SubmittedElements(int code, bool checked, int64_t total,
                                         bool reportsProgress, const ProgressDisplay& progress) {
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

std::optional<int64_t> Known(int value) {
  return value < 0 ? std::nullopt : std::optional<int64_t>(value);
}

ReportFacts FactsOf(const ImportReport& report) {
  ReportFacts facts;
  facts.cause = report.cause;
  facts.message = WideToUtf8(report.message);
  facts.damageByte = Known(report.damageByte);
  facts.damageLine = Known(report.damageLine);
  facts.damageColumn = Known(report.damageColumn);
  facts.damageElement = Known(report.damageElementIndex);
  facts.damageName = WideToUtf8(report.damageElementName);
  facts.refusedChunk = Known(report.refusedChunk);
  facts.refusedElement = Known(report.refusedElementIndex);
  facts.refusedName = WideToUtf8(report.refusedElementName);
  facts.refusedRequestId = WideToUtf8(report.refusedRequestId);
  facts.refusedStatusMessage = WideToUtf8(report.refusedStatusMessage);
  facts.chunksSubmitted = report.chunksSubmitted;
  facts.elementsSubmitted = report.elementsSubmitted;
  facts.elementsAccepted = report.elementsAccepted;
  facts.refusals.reserve(report.refusals.size());
  for (const RefusedRequestReport& refused : report.refusals) {
    facts.refusals.push_back({refused.index, WideToUtf8(refused.name),
                              WideToUtf8(refused.requestId), WideToUtf8(refused.statusCode),
                              WideToUtf8(refused.statusMessage)});
  }
  return facts;
}

// Whether the product is probed after a failed import: for what the library
// cannot know (whether the product is there, its version, how many accounts
// the company holds), never to guess a cause that the report tells.
bool NeedsProbe(int code, const std::optional<ReportFacts>& report) {
  if (!report) return true;
  if (code == ZENTAVO_RESULT_NOT_RUNNING || code == ZENTAVO_RESULT_SDK_TOO_OLD) return true;
  // The company's accounts are counted again to tell how many it holds.
  return report->cause == ZENTAVO_CAUSE_VERSION_OR_PRESENCE ||
         report->cause == ZENTAVO_CAUSE_PRODUCT_FAILED ||
         report->cause == ZENTAVO_CAUSE_COMPANY_NOT_NEW;
}

constexpr size_t kRefusalsShown = 20;

void PrintRefusals(const std::vector<RefusedRequest>& refusals) {
  for (size_t i = 0; i < refusals.size() && i < kRefusalsShown; ++i) {
    const RefusedRequest& request = refusals[i];
    std::string line =
        "refused: request element " + std::to_string(request.index) + " (" + request.name;
    if (!request.requestId.empty()) line += ", requestID " + request.requestId;
    line += "): status " + request.statusCode + ": " + request.statusMessage + "\n";
    Out().WriteUtf8(line);
  }
  if (refusals.size() > kRefusalsShown) {
    Out().WriteUtf8("refused: and " + std::to_string(refusals.size() - kRefusalsShown) +
                    " more (--refusals FILE writes them all)\n");
  }
}

// Every refusal as JSON Lines; false with |error| when the file cannot be written.
bool WriteRefusals(const std::wstring& path, const std::vector<RefusedRequest>& refusals,
                   std::wstring& error) {
  const zb::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    error = L"cannot write '" + path + L"': " + SystemErrorText(GetLastError());
    return false;
  }
  std::string lines;
  for (const RefusedRequest& request : refusals) {
    lines += RefusedRequestJson(request).Text() + "\n";
  }
  DWORD written = 0;
  if (!lines.empty() &&
      (!WriteFile(file.get(), lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) ||
       written != lines.size())) {
    error = L"cannot write '" + path + L"': " + SystemErrorText(GetLastError());
    return false;
  }
  return true;
}

JsonObject LibraryJson(const LibraryFindings& library) {
  JsonObject dll;
  dll.AddText("path", WideToUtf8(library.path))
      .AddBool("usable", library.usable)
      .AddText("file_version", WideToUtf8(library.fileVersion));
  return dll;
}

// The import's JSON with what is known so far, when a step ends it early.
int EndImportEarly(const Options& options, const ImportJsonFields& fields, const Outcome& outcome) {
  ComplainOutcome(outcome);
  if (options.json) PrintJson(ImportJson(fields, false, outcome));
  return outcome.exit;
}

}  // namespace

int RunImportCommand(const Options& options) {
  const std::wstring path = FullPath(options.operand);
  // Ctrl+C from the start: until the import runs, nothing reached Zentavo.
  const SimulatedProduct* simulated = nullptr;
  InterruptHandler interrupt(options.json, [&simulated] {
    if (simulated) simulated->RemoveRegistration();
  });
  ImportJsonFields fields;
  fields.file = WideToUtf8(path);

  // The whole document for --text; otherwise only whether it can be opened
  // now: the check reads it later, through a window.
  std::optional<std::string> bytes;
  std::wstring error;
  if (options.text) {
    const CheckProgress reading(options.quiet ? nullptr : &Err(), options.operand, FileSize(path));
    bytes = ReadWholeFile(path, error);
    if (!bytes) return EndImportEarly(options, fields, Unreadable(error));
  } else {
    if (!OpenRequest(path, FILE_SHARE_READ, error))
      return EndImportEarly(options, fields, Unreadable(error));
  }
  // What was read is what must be imported: noted as it is read, compared
  // afterwards. Without a check, only the file's size and time are noted.
  std::optional<FileFingerprint> checkedFile;
  if (options.noCheck && !options.text) checkedFile = FingerprintOf(path, std::nullopt);
  Outcome failure;
  std::wstring documentText;
  if (options.text) {
    std::optional<std::wstring> text = DocumentText(*bytes, path, failure);
    if (!text) return EndImportEarly(options, fields, failure);
    documentText = std::move(*text);
  }

  const std::unique_ptr<BridgeLibrary> library = LoadBridge(
      options, (options.text ? kExportXMLToDesktop : kExportFileToDesktop) | kGetErrorInfo,
      failure);
  if (!library) return EndImportEarly(options, fields, failure);
  // A library of an older kit has no report; the probe then guesses as before.
  const auto getImportReport =
      ExportOf<GetImportReportFunction>(library->module(), ZENTAVOBRIDGE_EXPORT_GET_IMPORT_REPORT);

  ProductSession session(options.json);
  failure = session.Open(options);
  if (failure.exit != kExitSuccess) return EndImportEarly(options, fields, failure);
  simulated = session.product();
  // Shows and saves the simulated company, then says how the import ended.
  const auto finish = [&](const Outcome& outcome) {
    const int status = session.Close(outcome.exit);
    ComplainOutcome(outcome);
    if (options.json) {
      if (session.product()) fields.company = session.product()->CompanyJson();
      Outcome final = outcome;
      if (status != outcome.exit) {
        final = {static_cast<ExitCode>(status), "the simulated company could not be saved",
                 "choose a --company file in a folder you can write to"};
      }
      PrintJson(ImportJson(fields, status == kExitSuccess, final));
    }
    return status;
  };

  // Offline, before anything reaches the product.
  const bool checked = !options.noCheck;
  int64_t total = 0;
  if (checked) {
    std::optional<CheckedFile> checkedNow;
    {
      const CheckProgress checking(options.quiet ? nullptr : &Err(), options.operand,
                                   FileSize(path));
      if (options.text) {
        checkedNow = CheckedFile{CheckDocument(*bytes), std::nullopt};
      } else {
        checkedNow = CheckFile(path, error);
      }
    }
    if (!checkedNow) return finish(Unreadable(error));
    checkedFile = checkedNow->fingerprint;
    const CheckReport& report = checkedNow->report;
    if (report.failure) {
      if (!options.json) PrintDamage(*report.failure, report.codePage);
      fields.message = report.failure->message;
      fields.elementsSubmitted = 0;
      fields.elementsAccepted = 0;
      fields.chunksSubmitted = 0;
      fields.refusedBeforeImport = true;
      fields.damage = DamageJson(*report.failure, report.codePage);
      return finish(DamagedDocumentOutcome(WideToUtf8(options.operand)));
    }
    total = report.elementCount;
    fields.elementsTotal = total;
  }
  bytes.reset();

  const auto& v = options.minVersion;
  zb::OwnedBstr responses;
  const bool reportsProgress = !options.text && !options.progressLabel.empty();
  ProgressDisplay progress(reportsProgress && !options.quiet ? &Err() : nullptr,
                           options.progressLabel, total);
  int code = 0;
  std::optional<ImportReport> libraryReport;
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
          ProgressDisplay::Callback(), responses.put());
    }
    // On the import's own thread, right after it: the report is this thread's.
    libraryReport = ReadImportReport(getImportReport);
    progress.Finish(code == ZENTAVO_RESULT_SUCCESS);
    timedOut = watch.timedOut();
    if (timedOut) timeoutText = watch.TimeoutText();
  }
  const std::optional<ReportFacts> report =
      libraryReport ? std::optional<ReportFacts>(FactsOf(*libraryReport)) : std::nullopt;

  // The file the library read must be the one the check read.
  std::string change;
  if (checkedFile && !options.text) change = DescribeChange(*checkedFile, path);
  if (checkedFile && !options.text) fields.fileChanged = !change.empty();

  const bool withRefusals = report && !report->refusals.empty();
  const std::wstring message = library->Message(code).value_or(L"");
  if (!options.json) {
    const std::wstring summary = code == ZENTAVO_RESULT_SUCCESS && withRefusals
                                     ? Utf8ToWide(RefusalSummary(report->refusals.size()))
                                     : message;
    Out().Write(L"result " + std::to_wstring(code) + L": " + summary + L"\n");
    if (report && code != ZENTAVO_RESULT_SUCCESS && !report->message.empty()) {
      Out().WriteUtf8("why: " + report->message + "\n");
    }
    if (report && code != ZENTAVO_RESULT_SUCCESS) {
      Out().WriteUtf8("submitted: " + std::to_string(report->elementsSubmitted) +
                      " request elements in " + std::to_string(report->chunksSubmitted) +
                      " chunks; Zentavo accepted " + std::to_string(report->elementsAccepted) +
                      "\n");
    }
    if (withRefusals) PrintRefusals(report->refusals);
  }
  if (!change.empty()) {
    Complain(L"'" + path + L"' changed between the check and the import (" + Utf8ToWide(change) +
             L"): what was imported is not what was checked");
  }
  if (report && options.refusalsFile) {
    std::wstring writeError;
    if (!WriteRefusals(*options.refusalsFile, report->refusals, writeError)) Complain(writeError);
  }

  fields.result = code;
  fields.message = WideToUtf8(message);
  if (report) {
    if (code != ZENTAVO_RESULT_SUCCESS || withRefusals) fields.message = report->message;
    fields.reason = ReportCauseName(report->cause);
    fields.elementsSubmitted = report->elementsSubmitted;
    fields.elementsAccepted = report->elementsAccepted;
    fields.chunksSubmitted = report->chunksSubmitted;
    if (report->damageByte) fields.damage = ReportedDamageJson(*report);
    if (report->refusedChunk) fields.refusal = ReportedRefusalJson(*report);
    fields.refusedRequests = report->refusals;
  } else {
    fields.elementsSubmitted = SubmittedElements(code, checked, total, reportsProgress, progress);
  }
  if (code != ZENTAVO_RESULT_SUCCESS && interrupt.interrupted()) {
    // Stopped on purpose: the library has wound the session down.
    return finish({kExitInterrupted, InterruptedText(fields.elementsSubmitted, total),
                   InterruptHandler::kRestartStep});
  }
  if (code != ZENTAVO_RESULT_SUCCESS && timedOut) {
    return finish({kExitNoAnswer, timeoutText, kNoAnswerStep});
  }

  ImportFacts facts;
  facts.result = code;
  facts.requiredVersion = RequiredVersionText(options);
  facts.submitted = fields.elementsSubmitted;
  facts.checkedSound = checked;
  facts.report = report;
  if (code == ZENTAVO_RESULT_SUCCESS) {
    Outcome outcome = ImportOutcome(facts);
    if (!change.empty() && outcome.exit == kExitSuccess) {
      outcome = {kExitFailed, "the request file changed between the check and the import",
                 "make a new company file and import the file again, once nothing writes to it"};
    }
    return finish(outcome);
  }

  // What the library cannot know, the product and the document tell.
  facts.fileLocked = !options.text && !OpensUnshared(path);
  if (NeedsProbe(code, report)) {
    facts.product = ProbeProduct(options.minVersion, options.connectText1, options.connectText2);
    if (!checked && !report && code == ZENTAVO_RESULT_UNKNOWN_EXCEPTION) {
      std::wstring ignored;
      if (const std::optional<CheckedFile> again = CheckFile(path, ignored)) {
        facts.foundDamagedAfter = again->report.failure.has_value();
      }
    }
    if (!options.json) Out().WriteUtf8(FormatFindings(facts.product, facts.requiredVersion));
    JsonObject status = FindingsJson(facts.product, facts.requiredVersion);
    status.AddObject("library", LibraryJson(ProbeLibrary(BridgePath(options))));
    fields.status = status;
  } else {
    // The probe is not asked; the product was there, since it answered.
    facts.product.running = true;
  }
  Outcome outcome = ImportOutcome(facts);
  if (!change.empty()) {
    outcome.cause = "the request file changed between the check and the import (" + change +
                    "), which may be why: " + outcome.cause;
  }
  return finish(outcome);
}

// ---------------------------------------------------------------------------
// check
// ---------------------------------------------------------------------------

int RunCheck(const Options& options) {
  const InterruptHandler interrupt(options.json, nullptr);
  const std::string name = WideToUtf8(options.operand);
  std::wstring error;
  std::optional<CheckedFile> checked;
  {
    const CheckProgress checking(&Err(), options.operand, FileSize(options.operand));
    checked = CheckFile(options.operand, error);
  }
  if (!checked) {
    JsonObject early;
    early.AddText("file", name);
    return EndEarly(options, early, {kExitUnreadable, WideToUtf8(error), "check the path"});
  }
  const CheckReport& report = checked->report;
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
    json.AddObject("library", LibraryJson(library));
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
  if (code == 1000) Out().Write(NewCompanyFileLine(session.product()));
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
