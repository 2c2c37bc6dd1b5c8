// Writing JSON for --json: a string escaped as JSON requires (UTF-8 kept as it is,
// control characters as \u00XX), and objects written member by member.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zt::tool {

// The quoted JSON string of UTF-8 text.
std::string JsonString(std::string_view text);

// {"name": value, ...}, members added in order; values are JSON already.
class JsonObject {
 public:
  JsonObject& Add(std::string_view name, const std::string& jsonValue);
  JsonObject& AddText(std::string_view name, std::string_view text) { return Add(name, JsonString(text)); }
  JsonObject& AddBool(std::string_view name, bool value) { return Add(name, value ? "true" : "false"); }
  std::string Text() const { return "{" + members_ + "}"; }

 private:
  std::string members_;
};

// [item, ...] of JSON values.
std::string JsonArray(const std::vector<std::string>& items);

}  // namespace zt::tool
