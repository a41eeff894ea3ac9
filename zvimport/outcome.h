#pragma once

// How a command of zvimport ended, in the terms a person and a script act
// on: an exit status, the cause in words and what to do next. The library
// says little (1009 alone has at least six causes); these functions combine
// its result code with what zvimport saw before and after the call.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exit_codes.h"

namespace zvimport {

struct Outcome {
  ExitCode exit = kExitSuccess;
  std::string cause;     // empty on success
  std::string nextStep;  // empty on success
};

// What zvimport found out about the product, by its own probe.
struct ProductFindings {
  bool running = false;             // the main window exists
  bool serviceMade = false;         // a request service could be made
  std::string version;              // "13.0.0"; empty when it could not be read
  bool versionEnough = false;       // at least the required version
  std::optional<int64_t> accounts;  // the open company's; absent when the query failed
  int64_t accountsAllowed = 3;
};

// One request that Zentavo refused, as the library's report names it.
struct RefusedRequest {
  int64_t index = 0;  // in the document, from 1
  std::string name;
  std::string requestId;
  std::string statusCode;
  std::string statusMessage;
};

// The library's own report of the import (GetImportReport), in UTF-8.
struct ReportFacts {
  int cause = 0;  // ZentavoImportCause
  std::string message;
  std::optional<int64_t> damageByte, damageLine, damageColumn, damageElement;
  std::string damageName;  // empty when no element was read
  std::optional<int64_t> refusedChunk, refusedElement;
  std::string refusedName, refusedRequestId, refusedStatusMessage;
  int64_t chunksSubmitted = 0;
  int64_t elementsSubmitted = 0;
  int64_t elementsAccepted = 0;
  std::vector<RefusedRequest> refusals;
};

// The cause's stable name, as --json and the guide spell it.
const char* ReportCauseName(int cause);

// What is known about one import besides the library's result.
struct ImportFacts {
  int result = 0;
  std::string requiredVersion;  // "13.0.0"
  ProductFindings product;      // probed after the import returned
  // Request elements that reached the product; absent when nothing tells
  // (no progress reports: --text, --no-progress).
  std::optional<int64_t> submitted;
  bool checkedSound = false;       // the check ran first and found the document sound
  bool foundDamagedAfter = false;  // with --no-check: the check, run afterwards, finds damage
  bool fileLocked = false;         // the request file cannot be opened without sharing now
  // What the library says happened; absent from a library without the report,
  // and then the probe and the facts above guess.
  std::optional<ReportFacts> report;
};

// "imported, but Zentavo refused N requests; the company holds the rest".
std::string RefusalSummary(size_t refused);

Outcome ImportOutcome(const ImportFacts& facts);

// For a document that the check refused before anything was imported.
Outcome DamagedDocumentOutcome(const std::string& file);

// For CreateNewCompanyFile's result.
Outcome NewCompanyOutcome(int result);

// For the status command: whether an import could start now.
Outcome StatusOutcome(const ProductFindings& product, const std::string& requiredVersion,
                      bool libraryUsable);

// What the probe found, a line each: "Zentavo: running", "SDK: version
// 13.0.0, required 1.0.0: ok", "company: 2 accounts, at most 3 allowed: ok".
std::string FormatFindings(const ProductFindings& product, const std::string& requiredVersion);

// The version as "13.0.0".
std::string VersionText(short first, short second, short third);

}  // namespace zvimport
