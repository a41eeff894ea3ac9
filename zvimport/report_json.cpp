/*
 * Turns the results of a check, a probe of the product and an import into JSON objects. Each
 * builder fills a fresh object and returns it by value, while AddOutcome and the two optional
 * helpers append to an object the caller already holds. Where a branch here finds no value, it
 * writes null under the same key instead of leaving the key out, so readers can rely on the key
 * being there. CheckJson nests DamageJson's object, and ImportJson takes its damage, refusal,
 * status and company objects ready-made and closes with AddOutcome.
 */
#include "report_json.h"

#include "shown_text.h"

namespace zvimport {

namespace {

const char* EffectName(DamageEffect effect) {
  switch (effect) {
    case DamageEffect::kImportStops:
      return "import_stops";
    case DamageEffect::kProductRefuses:
      return "product_refuses";
    // Leaves the switch for the return below, which also gives every path a result. With no
    // default label, compilers that check switches over enums can point out a new enumerator that
    // lacks a name.
    case DamageEffect::kImportCompletes:
      break;
  }
  return "import_completes";
}

}  // namespace

JsonObject DamageJson(const CheckFailure& failure, uint32_t codePage) {
  JsonObject json;
  json.AddText("message", failure.message)
      .AddNumber("byte", failure.at.offset)
      .AddNumber("line", failure.at.line)
      .AddNumber("column", failure.at.column);
  // Elements are numbered from 1; 0 marks damage outside any element, such as in the header, and
  // becomes null.
  if (failure.elementIndex > 0) {
    json.AddNumber("element", failure.elementIndex);
  } else {
    json.AddNull("element");
  }
  // Tested apart from the index, because a read that fails can have an element number but no known
  // start. Name and byte are set together, so both are null or neither is.
  if (failure.elementStart) {
    json.AddText("element_name", DocumentTextAsUtf8(failure.elementName, codePage))
        .AddNumber("element_byte", failure.elementStart->offset);
  } else {
    json.AddNull("element_name").AddNull("element_byte");
  }
  json.AddText("effect", EffectName(failure.effect));
  return json;
}

JsonObject CheckJson(const CheckReport& report, const std::string& file) {
  JsonObject kinds;
  for (const ElementTally& tally : report.elements)
    kinds.AddNumber(DocumentTextAsUtf8(tally.name, report.codePage).c_str(), tally.count);
  JsonObject json;
  // Any recorded failure makes this false, even one whose effect is import_completes.
  json.AddBool("ok", !report.failure)
      .AddText("file", file)
      .AddNumber("size", report.size)
      .AddText("encoding", report.encoding)
      .AddBool("xml_reader", report.wellFormednessChecked)
      .AddNumber("elements", report.elementCount)
      .AddNumber("chunks", report.chunkCount)
      .AddNumber("largest_chunk_bytes", report.largestChunkBytes)
      .AddObject("element_kinds", kinds);
  if (report.failure) {
    // The report's code page must be passed on: the default of 65001 would misread element names
    // from an ANSI document.
    json.AddObject("damage", DamageJson(*report.failure, report.codePage));
  } else {
    json.AddNull("damage");
  }
  return json;
}

JsonObject FindingsJson(const ProductFindings& product, const std::string& requiredVersion) {
  JsonObject json;
  json.AddBool("product_running", product.running).AddBool("sdk_service", product.serviceMade);
  if (product.version.empty()) {
    json.AddNull("sdk_version");
  } else {
    json.AddText("sdk_version", product.version);
  }
  // sdk_ok needs all three facts, so an empty version gives false whatever versionEnough says.
  json.AddText("required_version", requiredVersion)
      .AddBool("sdk_ok", product.serviceMade && !product.version.empty() && product.versionEnough)
      .AddNumber("accounts", product.accounts)
      .AddNumber("accounts_allowed", product.accountsAllowed);
  // Tests whether a count exists, not whether it is zero: 0 accounts still gets a verdict. With 3
  // allowed, 3 accounts give true and 4 give false; an unknown count gives null.
  if (product.accounts) {
    json.AddBool("company_ok", *product.accounts <= product.accountsAllowed);
  } else {
    json.AddNull("company_ok");
  }
  return json;
}

void AddOutcome(JsonObject& json, const Outcome& outcome) {
  json.AddNumber("exit_code", static_cast<int64_t>(outcome.exit));
  // On success any text in cause or nextStep is ignored.
  if (outcome.exit == kExitSuccess) {
    json.AddNull("cause").AddNull("next_step");
  } else {
    json.AddText("cause", outcome.cause).AddText("next_step", outcome.nextStep);
  }
}

namespace {

JsonObject& AddOptionalText(JsonObject& json, const char* name,
                            const std::optional<std::string>& text) {
  // Text that is present but empty stays an empty string; only absent text becomes null.
  return text ? json.AddText(name, *text) : json.AddNull(name);
}

JsonObject& AddOptionalObject(JsonObject& json, const char* name,
                              const std::optional<JsonObject>& object) {
  return object ? json.AddObject(name, *object) : json.AddNull(name);
}

}  // namespace

JsonObject RefusedRequestJson(const RefusedRequest& request) {
  JsonObject json;
  json.AddNumber("index", request.index)
      .AddText("name", request.name)
      .AddText("request_id", request.requestId)
      .AddText("status_code", request.statusCode)
      .AddText("status_message", request.statusMessage);
  return json;
}

JsonObject ImportJson(const ImportJsonFields& fields, bool ok, const Outcome& outcome) {
  JsonObject json;
  json.AddText("file", fields.file).AddBool("ok", ok).AddNumber("result", fields.result);
  AddOptionalText(json, "message", fields.message);
  AddOptionalText(json, "reason", fields.reason);
  json.AddNumber("elements_total", fields.elementsTotal)
      .AddNumber("elements_submitted", fields.elementsSubmitted)
      .AddNumber("elements_accepted", fields.elementsAccepted)
      .AddNumber("chunks_submitted", fields.chunksSubmitted)
      .AddBool("refused_before_import", fields.refusedBeforeImport);
  AddOptionalObject(json, "damage", fields.damage);
  AddOptionalObject(json, "refusal", fields.refusal);
  // A list that is present but empty is written as an array without entries, which stays distinct
  // from the null for an absent list.
  if (fields.refusedRequests) {
    std::vector<JsonObject> requests;
    requests.reserve(fields.refusedRequests->size());
    for (const RefusedRequest& request : *fields.refusedRequests) {
      requests.push_back(RefusedRequestJson(request));
    }
    json.AddObjects("refused_requests", requests);
  } else {
    json.AddNull("refused_requests");
  }
  // Three states: the dereference below passes on the flag itself, so a known false is not
  // mistaken for unknown.
  if (fields.fileChanged) {
    json.AddBool("file_changed", *fields.fileChanged);
  } else {
    json.AddNull("file_changed");
  }
  AddOptionalObject(json, "status", fields.status);
  AddOptionalObject(json, "company", fields.company);
  AddOutcome(json, outcome);
  return json;
}

// Keeps the keys and order of DamageJson, so both kinds of damage read alike. An element number of
// 0 or less is dropped, as there. The element's byte is always null and the effect is fixed.
JsonObject ReportedDamageJson(const ReportFacts& report) {
  JsonObject json;
  json.AddText("message", report.message)
      .AddNumber("byte", report.damageByte)
      .AddNumber("line", report.damageLine)
      .AddNumber("column", report.damageColumn)
      .AddNumber("element", report.damageElement && *report.damageElement > 0 ? report.damageElement
                                                                              : std::nullopt);
  if (report.damageName.empty()) {
    json.AddNull("element_name");
  } else {
    json.AddText("element_name", report.damageName);
  }
  json.AddNull("element_byte").AddText("effect", "import_stops");
  return json;
}

JsonObject ReportedRefusalJson(const ReportFacts& report) {
  JsonObject json;
  json.AddNumber("chunk", report.refusedChunk).AddNumber("index", report.refusedElement);
  // These report fields are plain strings, so emptiness is what marks a missing value here.
  const auto textOrNull = [&json](const char* name, const std::string& text) {
    if (text.empty()) {
      json.AddNull(name);
    } else {
      json.AddText(name, text);
    }
  };
  textOrNull("name", report.refusedName);
  textOrNull("request_id", report.refusedRequestId);
  // Taken from the first refusal, and only if a refused element is recorded. The emptiness test
  // guards front(), which is undefined on an empty container.
  const std::string code =
      report.refusals.empty() || !report.refusedElement ? "" : report.refusals.front().statusCode;
  textOrNull("status_code", code);
  textOrNull("status_message", report.refusedStatusMessage);
  return json;
}

}  // namespace zvimport
