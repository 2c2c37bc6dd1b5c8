// JSON text.
#include "json_text.h"

#include <cstdio>

#include "utf_text.h"

namespace zt::tool {

std::string JsonString(std::string_view text) {
  // Bytes that are not UTF-8 (a CKA_ID made by another program) are kept as \u00XX each,
  // so that the document stays valid JSON.
  const bool utf8 = Utf8ToUtf16(text).has_value();
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    // A C1 control (U+0080 to U+009F) is escaped as well: some terminals act on it.
    if (utf8 && byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(text[++at]));
      out += escaped;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F || (!utf8 && byte >= 0x80)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

JsonObject& JsonObject::Add(std::string_view name, const std::string& jsonValue) {
  if (!members_.empty()) members_ += ", ";
  members_ += JsonString(name) + ": " + jsonValue;
  return *this;
}

std::string JsonArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : ", ") + items[i];
  return out + "]";
}

}  // namespace zt::tool
