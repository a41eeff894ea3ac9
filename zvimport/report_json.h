#pragma once

// The JSON forms of what zvimport reports, for --json.

#include <optional>
#include <string>
#include <vector>

#include "json_object.h"
#include "outcome.h"
#include "request_check.h"

namespace zvimport {

// {message, byte, line, column, element, element_name, element_byte, effect}
// The names in |failure| are in |codePage|, the document's.
JsonObject DamageJson(const CheckFailure& failure, uint32_t codePage = 65001);

// check's object: ok, file, size, encoding, xml_reader, elements, chunks,
// largest_chunk_bytes, element_kinds, damage (null when sound).
JsonObject CheckJson(const CheckReport& report, const std::string& file);

// What the probe found: product_running, sdk_service, sdk_version,
// required_version, sdk_ok, accounts, accounts_allowed, company_ok.
JsonObject FindingsJson(const ProductFindings& product, const std::string& requiredVersion);

// Adds exit_code, cause and next_step (null on success).
void AddOutcome(JsonObject& json, const Outcome& outcome);

// {index, name, request_id, status_code, status_message}
JsonObject RefusedRequestJson(const RefusedRequest& request);

// What import's object holds; each member that is absent is null in it.
struct ImportJsonFields {
  std::string file;
  std::optional<int64_t> result;
  std::optional<std::string> message;
  std::optional<std::string> reason;  // the report's cause, by its stable name
  std::optional<int64_t> elementsTotal;
  std::optional<int64_t> elementsSubmitted;
  std::optional<int64_t> elementsAccepted;
  std::optional<int64_t> chunksSubmitted;
  bool refusedBeforeImport = false;
  std::optional<JsonObject> damage;
  std::optional<JsonObject> refusal;
  std::optional<std::vector<RefusedRequest>> refusedRequests;
  std::optional<bool> fileChanged;
  std::optional<JsonObject> status;
  std::optional<JsonObject> company;
};

// import's object, the same keys in the same order for every outcome: file,
// ok, result, message, reason, elements_total, elements_submitted,
// elements_accepted, chunks_submitted, refused_before_import, damage,
// refusal, refused_requests, file_changed, status, company, exit_code,
// cause, next_step.
JsonObject ImportJson(const ImportJsonFields& fields, bool ok, const Outcome& outcome);

// The library's report of damage, in the keys of the check's damage.
JsonObject ReportedDamageJson(const ReportFacts& report);

// The library's report of the refusal that ended or marked the import:
// {chunk, index, name, request_id, status_code, status_message}.
JsonObject ReportedRefusalJson(const ReportFacts& report);

}  // namespace zvimport
