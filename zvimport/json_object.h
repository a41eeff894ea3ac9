#pragma once

// One JSON object, built member by member, for zvimport's --json output.
// Texts go in as UTF-8 and come out escaped as JSON wants them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zvimport {

class JsonObject {
 public:
  JsonObject& AddText(const char* name, const std::string& utf8);
  JsonObject& AddNumber(const char* name, int64_t value);
  JsonObject& AddBool(const char* name, bool value);
  JsonObject& AddNull(const char* name);
  JsonObject& AddObject(const char* name, const JsonObject& value);
  // An array of objects, "[]" when there are none.
  JsonObject& AddObjects(const char* name, const std::vector<JsonObject>& values);
  // A number, or null when there is none.
  JsonObject& AddNumber(const char* name, const std::optional<int64_t>& value);

  // "{...}" on one line.
  std::string Text() const { return "{" + members_ + "}"; }

 private:
  JsonObject& AddRaw(const char* name, const std::string& json);

  std::string members_;
};

// |utf8| as a JSON string literal, quotes included.
std::string JsonString(const std::string& utf8);

}  // namespace zvimport
