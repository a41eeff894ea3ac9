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

// A row of the table, written as what sets it apart from an import that
// completes: the product untouched, the import completing with result 1000,
// no operations, records or progress asked for, no debug line, ended by the
// import rather than by the export's own checks.
class EndingRow {
 public:
  EndingRow(const char* name, Documents documents) {
    row_.name = name;
    row_.arrange = [](zsim::SimulatorOptions&) {};
    row_.documents = std::move(documents);
    row_.ending = Ending::Completes;
    row_.result = 1000;
    row_.debugLine = nullptr;
    row_.endsAtTheExport = false;
  }

  EndingRow& Arrange(std::function<void(zsim::SimulatorOptions&)> arrange) {
    row_.arrange = std::move(arrange);
    return *this;
  }
  // The import ends in |ending| with |text|, and the exports in |result|.
  EndingRow& Fails(Ending ending, std::wstring text, int result) {
    row_.ending = ending;
    row_.text = std::move(text);
    row_.result = result;
    return *this;
  }
  EndingRow& Journal(std::vector<std::wstring> operations) {
    row_.journal = std::move(operations);
    return *this;
  }
  EndingRow& Records(std::vector<zsim::Record> records) {
    row_.records = std::move(records);
    return *this;
  }
  EndingRow& Progress(std::vector<unsigned long> counts) {
    row_.progress = std::move(counts);
    return *this;
  }
  EndingRow& DebugLine(const char* line) {
    row_.debugLine = line;
    return *this;
  }
  EndingRow& EndsAtTheExport() {
    row_.endsAtTheExport = true;
    return *this;
  }

  operator ImportEnding() const { return row_; }

 private:
  ImportEnding row_;
};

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
      EndingRow("completes", five)
          .Journal(SuccessfulImportOperations(1))
          .Records(RecordsOf(fiveAdds))
          .Progress({6}),
      EndingRow("completes in chunks of a hundred", many)
          .Journal(SuccessfulImportOperations(3))
          .Records(RecordsOf(manyAdds))
          .Progress({100, 200, 251}),
      EndingRow("completes without a request element", BothImports(AddRequestsDocument({})))
          .Journal(SuccessfulImportOperations(0)),
      EndingRow("connect refused, which is no failure", five)
          .Arrange([](auto& o) { o.faults.connectFailure = E_FAIL; })
          .Journal({L"CreateObject", L"GetVersionFirst", L"Connect", L"StartSession",
                    L"SubmitRequest", L"SubmitRequest", L"StopSession", L"DestroyObject"})
          .Records(RecordsOf(fiveAdds))
          .Progress({6}),
      EndingRow("no window, file import",
                FileImportOnly({FileArgument::Kind::Written, Utf8(AddRequestsDocument(fiveAdds))}))
          .Arrange([](auto& o) { o.openWindow = false; })
          .Fails(Ending::NarrowFailure, L"Zentavo is not running. Start Zentavo and try again.",
                 1001)
          .EndsAtTheExport(),
      EndingRow("no window, text import",
                TextImportOnly({TextArgument::Kind::Given, AddRequestsDocument(fiveAdds)}))
          .Arrange([](auto& o) { o.openWindow = false; })
          .Fails(Ending::NarrowFailure, L"Zentavo is not running. Start Zentavo.", 1001)
          .EndsAtTheExport(),
      EndingRow("no service", five)
          .Arrange([](auto& o) { o.faults.createServiceFailure = E_NOINTERFACE; })
          .Fails(Ending::NarrowFailure,
                 L"Zentavo must be installed and running on this computer.  The version that is "
                 L"currently "
                 L"installed does not have SDK support.",
                 1006)
          .EndsAtTheExport(),
      EndingRow("SDK older than required", five)
          .Arrange([](auto& o) {
            o.faults.version = {11, 9, 9};
          })
          .Fails(Ending::NarrowFailure,
                 L"The version of Zentavo that is running is too old.  It does not have the "
                 L"required SDK "
                 L"functionality.",
                 1006)
          .Journal(kReadinessOperations)
          .EndsAtTheExport(),
      EndingRow("version read fails", five)
          .Arrange([](auto& o) {
            o.faults.failVersionComponent = 1;
            o.faults.versionFailure = E_ACCESSDENIED;
          })
          .Fails(Ending::ComError, HresultText(E_ACCESSDENIED), 1009)
          .Journal(kReadinessOperations)
          .DebugLine(kUnknownExceptionLine)
          .EndsAtTheExport(),
      EndingRow("session refused", five)
          .Arrange([](auto& o) { o.faults.startSessionFailure = E_FAIL; })
          .Fails(Ending::WideFailure, noSession, 1009)
          .Journal(then(untilQuery, {L"Disconnect", L"DestroyObject"}))
          .DebugLine(kUnknownExceptionLine),
      // A failure that the session ignores leaves error information behind;
      // a later failure that sets none must not be told with it.
      EndingRow("connect refused, then a chunk refused without error information", five)
          .Arrange([](auto& o) {
            o.faults.failCalls = {
                zsim::CallFailure{L"Connect"},
                zsim::CallFailure{L"SubmitRequest", 2, E_FAIL, zsim::ErrorInfoOnFailure::Leave}};
          })
          .Fails(Ending::WideFailure, unspecified, 1009)
          .Journal({L"CreateObject", L"GetVersionFirst", L"Connect", L"StartSession",
                    L"SubmitRequest", L"SubmitRequest", L"StopSession", L"DestroyObject"})
          .DebugLine(kUnknownExceptionLine),
      EndingRow("session refused, then the query refused without error information", five)
          .Arrange([](auto& o) {
            o.faults.failCalls = {
                zsim::CallFailure{L"StartSession"},
                zsim::CallFailure{L"SubmitRequest", 1, E_FAIL, zsim::ErrorInfoOnFailure::Leave}};
          })
          .Fails(Ending::WideFailure, unspecified, 1009)
          .Journal(then(untilQuery, {L"Disconnect", L"DestroyObject"}))
          .DebugLine(kUnknownExceptionLine),
      EndingRow("empty ticket", five)
          .Arrange([](auto& o) { o.faults.emptyTicket = true; })
          .Fails(Ending::WideFailure, noSession, 1009)
          .Journal(then(untilQuery, {L"Disconnect", L"DestroyObject"}))
          .DebugLine(kUnknownExceptionLine),
      EndingRow("company not empty", five)
          .Arrange([](auto& o) {
            o.company = zsim::Company();
            for (int i = 0; i < 4; ++i) o.company.AddAccount(L"Account " + std::to_wstring(i));
          })
          .Fails(Ending::NarrowFailure,
                 L"The company that is open in Zentavo is not a new, empty file.", 1009)
          .Journal(then(untilQuery, windDown))
          .DebugLine(kUnknownExceptionLine),
      EndingRow("account query refused", five)
          .Arrange([](auto& o) { o.faults.failSubmissionNumber = 1; })
          .Fails(Ending::WideFailure, refused, 1009)
          .Journal(then(untilQuery, windDown))
          .DebugLine(kUnknownExceptionLine),
      EndingRow("first chunk refused with a description", five)
          .Arrange([](auto& o) { o.faults.failSubmissionNumber = 2; })
          .Fails(Ending::WideFailure, refused, 1009)
          .Journal(then(then(untilQuery, {L"SubmitRequest"}), windDown))
          .DebugLine(kUnknownExceptionLine),
      EndingRow("first chunk refused without error information", five)
          .Arrange([](auto& o) {
            o.faults.failSubmissionNumber = 2;
            o.faults.submissionErrorInfo = false;
          })
          .Fails(Ending::WideFailure,
                 L"Internal error: Zentavo desktop edition returned an unspecified error while "
                 L"processing "
                 L"the xml request.  (80004005)",
                 1009)
          .Journal(then(then(untilQuery, {L"SubmitRequest"}), windDown))
          .DebugLine(kUnknownExceptionLine),
      EndingRow("second chunk refused, the first kept", many)
          .Arrange([](auto& o) { o.faults.failSubmissionNumber = 3; })
          .Fails(Ending::WideFailure, refused, 1009)
          .Journal(then(then(untilQuery, {L"SubmitRequest", L"SubmitRequest"}), windDown))
          .Records(firstHundred)
          .Progress({100})
          .DebugLine(kUnknownExceptionLine),
      EndingRow("the product stops at a refused request, as the document asked",
                BothImports(AddRequestsDocument(refusedAdds)))
          .Fails(Ending::WideFailure, L"Internal error: The request holds no CustomerAdd element.",
                 1009)
          .Journal(then(then(untilQuery, {L"SubmitRequest", L"SubmitRequest"}), windDown))
          .Records(RecordsOf(std::vector<std::wstring>(manyAdds.begin(), manyAdds.begin() + 150)))
          .Progress({100})
          .DebugLine(kUnknownExceptionLine),
      EndingRow("NUL byte between elements",
                withNul(tenDocument, Utf8(cutAfterElement(tenDocument, 3)).size()))
          .Fails(Ending::NarrowFailure, holdsNul, 1009)
          .DebugLine(kUnknownExceptionLine),
      EndingRow("NUL byte inside an element",
                withNul(tenDocument, Utf8(cutAfterElement(tenDocument, 1)).size() + 20))
          .Fails(Ending::NarrowFailure, holdsNul, 1009)
          .DebugLine(kUnknownExceptionLine),
      EndingRow("NUL byte in the second chunk, nothing submitted",
                withNul(manyDocument, Utf8(cutAfterElement(manyDocument, 149)).size()))
          .Fails(Ending::NarrowFailure, holdsNul, 1009)
          .DebugLine(kUnknownExceptionLine),
      EndingRow("cut between elements", BothImports(cutAfterElement(tenDocument, 3)))
          .Fails(Ending::NarrowFailure, endMissing, 1009)
          .DebugLine(kUnknownExceptionLine),
      EndingRow("cut right after the header", BothImports(cutAfterElement(tenDocument, 0)))
          .Fails(Ending::NarrowFailure, endMissing, 1009)
          .DebugLine(kUnknownExceptionLine),
      EndingRow("cut after exactly a hundred elements, nothing submitted",
                BothImports(cutAfterElement(hundredDocument, 100)))
          .Fails(Ending::NarrowFailure, endMissing, 1009)
          .DebugLine(kUnknownExceptionLine),
      EndingRow("missing file", FileImportOnly({FileArgument::Kind::Missing, {}}))
          .Fails(Ending::NarrowFailure, cannotOpen, 1009)
          .DebugLine(kUnknownExceptionLine),
      EndingRow("null path", FileImportOnly({FileArgument::Kind::Null, {}}))
          .Fails(Ending::NarrowFailure, cannotOpen, 1009)
          .DebugLine(kUnknownExceptionLine),
      // A file of no bytes cannot be mapped at all; an empty text has no header.
      EndingRow("empty file", FileImportOnly({FileArgument::Kind::Written, {}}))
          .Fails(Ending::NarrowFailure, L"Internal error: Unable to create file mapping.", 1009)
          .DebugLine(kUnknownExceptionLine),
      EndingRow("empty text", TextImportOnly({TextArgument::Kind::Given, L""}))
          .Fails(Ending::NarrowFailure, headerMissing, 1009)
          .DebugLine(kUnknownExceptionLine),
      EndingRow("null text", TextImportOnly({TextArgument::Kind::Null, {}}))
          .Fails(Ending::NarrowFailure, headerMissing, 1009)
          .DebugLine(kUnknownExceptionLine),
      EndingRow("no header",
                BothImports(L"<?xml version=\"1.0\" ?><ZVXML><ZVXMLMsgsRs></ZVXMLMsgsRs></ZVXML>"))
          .Fails(Ending::NarrowFailure, headerMissing, 1009)
          .DebugLine(kUnknownExceptionLine),
      EndingRow("cut inside an element",
                BothImports(AddRequestsDocument(NumberedCustomers(2)).substr(0, 250)))
          .Fails(Ending::NarrowFailure,
                 L"Internal error: Unable to find the end of the xml block.  Perhaps the file is "
                 L"incomplete "
                 L"or corrupt.",
                 1009)
          .DebugLine(kUnknownExceptionLine),
      EndingRow("UTF-8 file with a Latin-1 byte",
                FileImportOnly({FileArgument::Kind::Written, badUtf8}))
          .Fails(Ending::NarrowFailure, L"Interal error: Unable to convert input.", 1009)
          .DebugLine(kUnknownExceptionLine),
      EndingRow("lone high surrogate", unpaired(L"Lone \xD83D high"))
          .Fails(Ending::NarrowFailure, notUtf16, 1009)
          .DebugLine(kUnknownExceptionLine),
      EndingRow("lone low surrogate", unpaired(L"Lone \xDE80 low"))
          .Fails(Ending::NarrowFailure, notUtf16, 1009)
          .DebugLine(kUnknownExceptionLine),
      EndingRow("high surrogate before markup", unpaired(L"Ends high \xD83D"))
          .Fails(Ending::NarrowFailure, notUtf16, 1009)
          .DebugLine(kUnknownExceptionLine),
  };
}

}  // namespace zb_test
