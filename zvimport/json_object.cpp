/*
 * Builds JSON text by appending: the public Add methods turn their value into JSON and pass it to
 * AddRaw, which writes the comma, the escaped name and the value.
 */
#include "json_object.h"

namespace zvimport {

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    // Unsigned, because a negative char would pass the test for control characters below; bytes
    // from 0x80 up are copied unchanged, which keeps UTF-8 sequences whole.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          const char digits[] = "0123456789abcdef";
          out += "\\u00";
          out += digits[byte >> 4];
          out += digits[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// |json| goes in as it is, so it must already be valid JSON. A name added twice appears twice.
JsonObject& JsonObject::AddRaw(const char* name, const std::string& json) {
  if (!members_.empty()) members_ += ",";
  members_ += JsonString(name) + ":" + json;
  return *this;
}

JsonObject& JsonObject::AddText(const char* name, const std::string& utf8) {
  return AddRaw(name, JsonString(utf8));
}

JsonObject& JsonObject::AddNumber(const char* name, int64_t value) {
  return AddRaw(name, std::to_string(value));
}

JsonObject& JsonObject::AddNumber(const char* name, const std::optional<int64_t>& value) {
  // The dereferenced value is a plain int64_t, so this picks the other overload and does not call
  // itself.
  return value ? AddNumber(name, *value) : AddNull(name);
}

JsonObject& JsonObject::AddBool(const char* name, bool value) {
  return AddRaw(name, value ? "true" : "false");
}

JsonObject& JsonObject::AddNull(const char* name) { return AddRaw(name, "null"); }

JsonObject& JsonObject::AddObjects(const char* name, const std::vector<JsonObject>& values) {
  std::string json = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) json += ",";
    json += values[i].Text();
  }
  return AddRaw(name, json + "]");
}

JsonObject& JsonObject::AddObject(const char* name, const JsonObject& value) {
  // Copies the text as it is now; members added to |value| later do not appear here.
  return AddRaw(name, value.Text());
}

}  // namespace zvimport
