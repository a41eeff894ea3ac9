#pragma once

// The ways an import ends, as one table for every layer that runs imports:
// the session tests run each row through the file and the text import and
// check what leaves them, the journal and the records; the export tests run
// the same rows through the DLL's exports and check the result code and the
// debug line. A new way for an import to end is one new row here.

#include <windows.h>

#include <cwchar>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "session/required_version.h"
#include "simulator.h"
#include "support/request_documents.h"

namespace zb_test {

// What both layers require: below the simulated 13.0.0 in its first
// component, so that one version read decides.
inline constexpr zb::RequiredVersion kImportVersion{12, 5, 0};

// What leaves an import.
enum class Ending { Completes, NarrowFailure, WideFailure, ComError, Other };

inline std::ostream& operator<<(std::ostream& out, Ending ending) {
  switch (ending) {
    case Ending::Completes:
      return out << "completes";
    case Ending::NarrowFailure:
      return out << "NarrowFailure";
    case Ending::WideFailure:
      return out << "WideFailure";
    case Ending::ComError:
      return out << "ComError";
    case Ending::Other:
      break;
  }
  return out << "something else";
}

// How a ComError's text reads in the table: its HRESULT in hexadecimal.
inline std::wstring HresultText(HRESULT hr) {
  wchar_t text[16];
  swprintf(text, 16, L"%08lx", static_cast<unsigned long>(hr));
  return text;
}

// The file import's path in a row.
struct FileArgument {
  enum class Kind { NotRun, Written, Missing, Null };
  Kind kind = Kind::NotRun;
  std::string bytes;  // of the file written for the row
};

// The text import's text in a row.
struct TextArgument {
  enum class Kind { NotRun, Given, Null };
  Kind kind = Kind::NotRun;
  std::wstring text;
};

// A row's document for each import; an import that the row does not name is
// not run for it.
struct Documents {
  FileArgument file;
  TextArgument text;
};

// The same document for both: UTF-8 in the file, as it stands in the text.
inline Documents BothImports(const std::wstring& document) {
  return {{FileArgument::Kind::Written, Utf8(document)}, {TextArgument::Kind::Given, document}};
}
inline Documents FileImportOnly(FileArgument file) { return {std::move(file), {}}; }
inline Documents TextImportOnly(TextArgument text) { return {{}, std::move(text)}; }

struct ImportEnding {
  const char* name;
  std::function<void(zsim::SimulatorOptions&)> arrange;
  Documents documents;
  // What leaves the import, its text, the product's operations during it and
  // the records it leaves in the company.
  Ending ending;
  std::wstring text;
  std::vector<std::wstring> journal;
  std::vector<zsim::Record> records;
  // The counts reported when the import has a progress label and callback.
  std::vector<unsigned long> progress;
  // What the exports make of it: the result code, and the line the file
  // export writes for a debugger (null: none; the text export writes none).
  int result;
  const char* debugLine;
  // Whether the export's own checks (the window, the readiness check) end it
  // before any import begins; the product then sees the same operations from
  // them as from the import alone.
  bool endsAtTheExport;
};

// Failures name the row, not its bytes.
inline void PrintTo(const ImportEnding& row, std::ostream* out) { *out << row.name; }

// The operations of a completed import with |documentSubmissions| chunks of
// the caller's document.
inline std::vector<std::wstring> SuccessfulImportOperations(int documentSubmissions) {
  std::vector<std::wstring> operations = {L"CreateObject", L"GetVersionFirst", L"Connect",
                                          L"StartSession", L"SubmitRequest"};
  for (int i = 0; i < documentSubmissions; ++i) operations.push_back(L"SubmitRequest");
  operations.insert(operations.end(), {L"StopSession", L"Disconnect", L"DestroyObject"});
  return operations;
}

// What the export's readiness check makes the product do, before the import.
inline const std::vector<std::wstring> kReadinessOperations = {L"CreateObject", L"GetVersionFirst",
                                                               L"DestroyObject"};

inline constexpr char kUnknownExceptionLine[] = "Exception in ExportFile: Dont know which one";

inline std::vector<ImportEnding> ImportEndings() {
  const auto then = [](std::vector<std::wstring> head, const std::vector<std::wstring>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const std::vector<std::wstring> untilQuery = {L"CreateObject", L"GetVersionFirst", L"Connect",
                                                L"StartSession", L"SubmitRequest"};
  const std::vector<std::wstring> windDown = {L"StopSession", L"Disconnect", L"DestroyObject"};
  const auto untouched = [](zsim::SimulatorOptions&) {};

  const std::vector<std::wstring> fiveAdds = NumberedCustomers(5);
  const std::vector<std::wstring> manyAdds = NumberedCustomers(250);
  const Documents five = BothImports(AddRequestsDocument(fiveAdds));
  const Documents many = BothImports(AddRequestsDocument(manyAdds));
  const std::vector<zsim::Record> firstHundred =
      RecordsOf(std::vector<std::wstring>(manyAdds.begin(), manyAdds.begin() + 100));
  // The documents ask the product to stop on errors; the 151st request holds
  // no add, which the product refuses in its response alone.
  std::vector<std::wstring> refusedAdds = manyAdds;
  refusedAdds[150] = L"<Oops/>";

  // A document cut right after the |n|th request element's line (0: right
  // after the request block's start tag), as a copy cut short leaves it.
  const auto cutAfterElement = [](const std::wstring& document, int n) {
    size_t at = document.find(L"onError = \"stopOnError\">\r\n");
    at = document.find(L"\r\n", at) + 2;
    for (int i = 0; i < n; ++i) at = document.find(L"</CustomerAddRq>\r\n", at) + 18;
    return document.substr(0, at);
  };
  // A file whose document holds a NUL byte at |offset| in place of a blank.
  const auto withNul = [](const std::wstring& document, size_t offset) {
    std::string bytes = Utf8(document);
    bytes.insert(offset, 1, '\0');
    return FileImportOnly({FileArgument::Kind::Written, bytes});
  };
  const std::wstring tenDocument = AddRequestsDocument(NumberedCustomers(10));
  const std::wstring manyDocument = AddRequestsDocument(manyAdds);
  const std::wstring hundredDocument = AddRequestsDocument(NumberedCustomers(100));
  const std::wstring endMissing =
      L"Internal error: Unable to find the end of the xml block.  Perhaps the file is incomplete "
      L"or corrupt.";
  const std::wstring holdsNul =
      L"Internal error: The xml file holds a NUL character.  Perhaps the file is incomplete or "
      L"corrupt.";

  const std::wstring headerMissing =
      L"Internal error: Unable to find the header of the xml file.  Perhaps the file is "
      L"incomplete or corrupt.";
  const std::wstring cannotOpen = L"Internal error: Unable to open file for reading.";
  const std::wstring refused =
      std::wstring(L"Internal error: ") + L"The request service failed to process the request.";
  const std::wstring noSession = std::wstring(L"Internal error: ") + zsim::kNoSessionDescription;
  const std::wstring unspecified =
      L"Internal error: Zentavo desktop edition returned an unspecified error while processing "
      L"the xml request.  (80004005)";
  const std::wstring notUtf16 = L"Internal error: The request text is not valid UTF-16.";

  // A UTF-8 file with one Latin-1 byte in it.
  std::string badUtf8 =
      "\xEF\xBB\xBF" + Utf8(AddRequestsDocument({CustomerAdd(1, L"Caf\u00e9 \u00e0 la carte")}));
  badUtf8[badUtf8.find("\xC3\xA9")] = '\xE9';
  const auto unpaired = [](const wchar_t* name) {
    return TextImportOnly({TextArgument::Kind::Given, AddRequestsDocument({CustomerAdd(1, name)})});
  };

  return {
      {"completes",
       untouched,
       five,
       Ending::Completes,
       L"",
       SuccessfulImportOperations(1),
       RecordsOf(fiveAdds),
       {6},
       1000,
       nullptr,
       false},
      {"completes in chunks of a hundred",
       untouched,
       many,
       Ending::Completes,
       L"",
       SuccessfulImportOperations(3),
       RecordsOf(manyAdds),
       {100, 200, 251},
       1000,
       nullptr,
       false},
      {"completes without a request element",
       untouched,
       BothImports(AddRequestsDocument({})),
       Ending::Completes,
       L"",
       SuccessfulImportOperations(0),
       {},
       {},
       1000,
       nullptr,
       false},
      {"connect refused, which is no failure",
       [](auto& o) { o.faults.connectFailure = E_FAIL; },
       five,
       Ending::Completes,
       L"",
       {L"CreateObject", L"GetVersionFirst", L"Connect", L"StartSession", L"SubmitRequest",
        L"SubmitRequest", L"StopSession", L"DestroyObject"},
       RecordsOf(fiveAdds),
       {6},
       1000,
       nullptr,
       false},

      {"no window, file import",
       [](auto& o) { o.openWindow = false; },
       FileImportOnly({FileArgument::Kind::Written, Utf8(AddRequestsDocument(fiveAdds))}),
       Ending::NarrowFailure,
       L"Zentavo is not running. Start Zentavo and try again.",
       {},
       {},
       {},
       1001,
       nullptr,
       true},
      {"no window, text import",
       [](auto& o) { o.openWindow = false; },
       TextImportOnly({TextArgument::Kind::Given, AddRequestsDocument(fiveAdds)}),
       Ending::NarrowFailure,
       L"Zentavo is not running. Start Zentavo.",
       {},
       {},
       {},
       1001,
       nullptr,
       true},
      {"no service",
       [](auto& o) { o.faults.createServiceFailure = E_NOINTERFACE; },
       five,
       Ending::NarrowFailure,
       L"Zentavo must be installed and running on this computer.  The version that is currently "
       L"installed does not have SDK support.",
       {},
       {},
       {},
       1006,
       nullptr,
       true},
      {"SDK older than required",
       [](auto& o) {
         o.faults.version = {11, 9, 9};
       },
       five,
       Ending::NarrowFailure,
       L"The version of Zentavo that is running is too old.  It does not have the required SDK "
       L"functionality.",
       kReadinessOperations,
       {},
       {},
       1006,
       nullptr,
       true},
      {"version read fails",
       [](auto& o) {
         o.faults.failVersionComponent = 1;
         o.faults.versionFailure = E_ACCESSDENIED;
       },
       five,
       Ending::ComError,
       HresultText(E_ACCESSDENIED),
       kReadinessOperations,
       {},
       {},
       1009,
       kUnknownExceptionLine,
       true},

      {"session refused",
       [](auto& o) { o.faults.startSessionFailure = E_FAIL; },
       five,
       Ending::WideFailure,
       noSession,
       then(untilQuery, {L"Disconnect", L"DestroyObject"}),
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      // A failure that the session ignores leaves error information behind;
      // a later failure that sets none must not be told with it.
      {"connect refused, then a chunk refused without error information",
       [](auto& o) {
         o.faults.failCalls = {
             zsim::CallFailure{L"Connect"},
             zsim::CallFailure{L"SubmitRequest", 2, E_FAIL, zsim::ErrorInfoOnFailure::Leave}};
       },
       five,
       Ending::WideFailure,
       unspecified,
       {L"CreateObject", L"GetVersionFirst", L"Connect", L"StartSession", L"SubmitRequest",
        L"SubmitRequest", L"StopSession", L"DestroyObject"},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"session refused, then the query refused without error information",
       [](auto& o) {
         o.faults.failCalls = {
             zsim::CallFailure{L"StartSession"},
             zsim::CallFailure{L"SubmitRequest", 1, E_FAIL, zsim::ErrorInfoOnFailure::Leave}};
       },
       five,
       Ending::WideFailure,
       unspecified,
       then(untilQuery, {L"Disconnect", L"DestroyObject"}),
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"empty ticket",
       [](auto& o) { o.faults.emptyTicket = true; },
       five,
       Ending::WideFailure,
       noSession,
       then(untilQuery, {L"Disconnect", L"DestroyObject"}),
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"company not empty",
       [](auto& o) {
         o.company = zsim::Company();
         for (int i = 0; i < 4; ++i) o.company.AddAccount(L"Account " + std::to_wstring(i));
       },
       five,
       Ending::NarrowFailure,
       L"The company that is open in Zentavo is not a new, empty file.",
       then(untilQuery, windDown),
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"account query refused",
       [](auto& o) { o.faults.failSubmissionNumber = 1; },
       five,
       Ending::WideFailure,
       refused,
       then(untilQuery, windDown),
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"first chunk refused with a description",
       [](auto& o) { o.faults.failSubmissionNumber = 2; },
       five,
       Ending::WideFailure,
       refused,
       then(then(untilQuery, {L"SubmitRequest"}), windDown),
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"first chunk refused without error information",
       [](auto& o) {
         o.faults.failSubmissionNumber = 2;
         o.faults.submissionErrorInfo = false;
       },
       five,
       Ending::WideFailure,
       L"Internal error: Zentavo desktop edition returned an unspecified error while processing "
       L"the xml request.  (80004005)",
       then(then(untilQuery, {L"SubmitRequest"}), windDown),
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"second chunk refused, the first kept",
       [](auto& o) { o.faults.failSubmissionNumber = 3; },
       many,
       Ending::WideFailure,
       refused,
       then(then(untilQuery, {L"SubmitRequest", L"SubmitRequest"}), windDown),
       firstHundred,
       {100},
       1009,
       kUnknownExceptionLine,
       false},

      {"the product stops at a refused request, as the document asked",
       untouched,
       BothImports(AddRequestsDocument(refusedAdds)),
       Ending::WideFailure,
       L"Internal error: The request holds no CustomerAdd element.",
       then(then(untilQuery, {L"SubmitRequest", L"SubmitRequest"}), windDown),
       RecordsOf(std::vector<std::wstring>(manyAdds.begin(), manyAdds.begin() + 150)),
       {100},
       1009,
       kUnknownExceptionLine,
       false},

      {"NUL byte between elements",
       untouched,
       withNul(tenDocument, Utf8(cutAfterElement(tenDocument, 3)).size()),
       Ending::NarrowFailure,
       holdsNul,
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"NUL byte inside an element",
       untouched,
       withNul(tenDocument, Utf8(cutAfterElement(tenDocument, 1)).size() + 20),
       Ending::NarrowFailure,
       holdsNul,
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"NUL byte in the second chunk, nothing submitted",
       untouched,
       withNul(manyDocument, Utf8(cutAfterElement(manyDocument, 149)).size()),
       Ending::NarrowFailure,
       holdsNul,
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"cut between elements",
       untouched,
       BothImports(cutAfterElement(tenDocument, 3)),
       Ending::NarrowFailure,
       endMissing,
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"cut right after the header",
       untouched,
       BothImports(cutAfterElement(tenDocument, 0)),
       Ending::NarrowFailure,
       endMissing,
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"cut after exactly a hundred elements, nothing submitted",
       untouched,
       BothImports(cutAfterElement(hundredDocument, 100)),
       Ending::NarrowFailure,
       endMissing,
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},

      {"missing file",
       untouched,
       FileImportOnly({FileArgument::Kind::Missing, {}}),
       Ending::NarrowFailure,
       cannotOpen,
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"null path",
       untouched,
       FileImportOnly({FileArgument::Kind::Null, {}}),
       Ending::NarrowFailure,
       cannotOpen,
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      // A file of no bytes cannot be mapped at all; an empty text has no header.
      {"empty file",
       untouched,
       FileImportOnly({FileArgument::Kind::Written, {}}),
       Ending::NarrowFailure,
       L"Internal error: Unable to create file mapping.",
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"empty text",
       untouched,
       TextImportOnly({TextArgument::Kind::Given, L""}),
       Ending::NarrowFailure,
       headerMissing,
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"null text",
       untouched,
       TextImportOnly({TextArgument::Kind::Null, {}}),
       Ending::NarrowFailure,
       headerMissing,
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"no header",
       untouched,
       BothImports(L"<?xml version=\"1.0\" ?><ZVXML><ZVXMLMsgsRs></ZVXMLMsgsRs></ZVXML>"),
       Ending::NarrowFailure,
       headerMissing,
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"cut inside an element",
       untouched,
       BothImports(AddRequestsDocument(NumberedCustomers(2)).substr(0, 250)),
       Ending::NarrowFailure,
       L"Internal error: Unable to find the end of the xml block.  Perhaps the file is incomplete "
       L"or corrupt.",
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"UTF-8 file with a Latin-1 byte",
       untouched,
       FileImportOnly({FileArgument::Kind::Written, badUtf8}),
       Ending::NarrowFailure,
       L"Interal error: Unable to convert input.",
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"lone high surrogate",
       untouched,
       unpaired(L"Lone \xD83D high"),
       Ending::NarrowFailure,
       notUtf16,
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"lone low surrogate",
       untouched,
       unpaired(L"Lone \xDE80 low"),
       Ending::NarrowFailure,
       notUtf16,
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
      {"high surrogate before markup",
       untouched,
       unpaired(L"Ends high \xD83D"),
       Ending::NarrowFailure,
       notUtf16,
       {},
       {},
       {},
       1009,
       kUnknownExceptionLine,
       false},
  };
}

}  // namespace zb_test
