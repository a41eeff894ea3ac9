#include "report_json.h"

namespace zvimport {

namespace {

const char* EffectName(DamageEffect effect) {
  switch (effect) {
    case DamageEffect::kImportStops:
      return "import_stops";
    case DamageEffect::kProductRefuses:
      return "product_refuses";
    case DamageEffect::kImportCompletes:
      break;
  }
  return "import_completes";
}

}  // namespace

JsonObject DamageJson(const CheckFailure& failure) {
  JsonObject json;
  json.AddText("message", failure.message)
      .AddNumber("byte", failure.at.offset)
      .AddNumber("line", failure.at.line)
      .AddNumber("column", failure.at.column);
  if (failure.elementIndex > 0) {
    json.AddNumber("element", failure.elementIndex);
  } else {
    json.AddNull("element");
  }
  if (failure.elementStart) {
    json.AddText("element_name", failure.elementName)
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
    kinds.AddNumber(tally.name.c_str(), tally.count);
  JsonObject json;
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
    json.AddObject("damage", DamageJson(*report.failure));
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
  json.AddText("required_version", requiredVersion)
      .AddBool("sdk_ok", product.serviceMade && !product.version.empty() && product.versionEnough)
      .AddNumber("accounts", product.accounts)
      .AddNumber("accounts_allowed", product.accountsAllowed);
  if (product.accounts) {
    json.AddBool("company_ok", *product.accounts <= product.accountsAllowed);
  } else {
    json.AddNull("company_ok");
  }
  return json;
}

void AddOutcome(JsonObject& json, const Outcome& outcome) {
  json.AddNumber("exit_code", static_cast<int64_t>(outcome.exit));
  if (outcome.exit == kExitSuccess) {
    json.AddNull("cause").AddNull("next_step");
  } else {
    json.AddText("cause", outcome.cause).AddText("next_step", outcome.nextStep);
  }
}

}  // namespace zvimport
