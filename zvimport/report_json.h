#pragma once

// The JSON forms of what zvimport reports, for --json.

#include <string>

#include "json_object.h"
#include "outcome.h"
#include "request_check.h"

namespace zvimport {

// {message, byte, line, column, element, element_name, element_byte, effect}
JsonObject DamageJson(const CheckFailure& failure);

// check's object: ok, file, size, encoding, xml_reader, elements, chunks,
// largest_chunk_bytes, element_kinds, damage (null when sound).
JsonObject CheckJson(const CheckReport& report, const std::string& file);

// What the probe found: product_running, sdk_service, sdk_version,
// required_version, sdk_ok, accounts, accounts_allowed, company_ok.
JsonObject FindingsJson(const ProductFindings& product, const std::string& requiredVersion);

// Adds exit_code, cause and next_step (null on success).
void AddOutcome(JsonObject& json, const Outcome& outcome);

}  // namespace zvimport
