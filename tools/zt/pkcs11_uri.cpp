// Parsing PKCS#11 URIs.
#include "pkcs11_uri.h"

#include "admin_session.h"
#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Decoded(std::string_view value, std::string_view option) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      text += value[i];
      continue;
    }
    const int high = i + 2 < value.size() ? HexValue(value[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(value[i + 2]) : -1;
    if (low < 0) throw UsageError(TrFormat("%s: a bad %%-escape in the PKCS#11 URI", std::string(option).c_str()));
    text += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return text;
}

void Take(Pkcs11Uri& uri, std::string_view attribute, std::string_view option) {
  if (attribute.empty()) return;
  const auto equals = attribute.find('=');
  if (equals == std::string_view::npos) {
    throw UsageError(TrFormat("%s: '%s' in the PKCS#11 URI has no value", std::string(option).c_str(),
                              std::string(attribute).c_str()));
  }
  const std::string_view name = attribute.substr(0, equals);
  std::string value = Decoded(attribute.substr(equals + 1), option);
  std::optional<std::string>* slot = nullptr;
  if (name == "token") slot = &uri.token;
  if (name == "serial") slot = &uri.serial;
  if (name == "manufacturer") slot = &uri.manufacturer;
  if (name == "model") slot = &uri.model;
  if (name == "module-path") slot = &uri.modulePath;
  if (name == "module-name") slot = &uri.moduleName;
  // The PIN attributes are left to --pin-file; the URI names what zt works on.
  if (slot == nullptr) {
    throw UsageError(
        TrFormat("%s: zt takes token, serial, manufacturer, model, module-path and module-name from a "
                 "PKCS#11 URI, not '%s'",
                 std::string(option).c_str(), std::string(name).c_str()));
  }
  *slot = std::move(value);
}

void TakeAll(Pkcs11Uri& uri, std::string_view part, char separator, std::string_view option) {
  while (!part.empty()) {
    const auto end = part.find(separator);
    Take(uri, part.substr(0, end), option);
    if (end == std::string_view::npos) break;
    part.remove_prefix(end + 1);
  }
}

}  // namespace

bool Pkcs11Uri::Matches(const CK_TOKEN_INFO& info) const {
  return (!token || *token == FieldText(info.label)) && (!serial || *serial == FieldText(info.serialNumber)) &&
         (!manufacturer || *manufacturer == FieldText(info.manufacturerID)) &&
         (!model || *model == FieldText(info.model));
}

bool IsPkcs11Uri(std::string_view text) { return text.starts_with("pkcs11:"); }

Pkcs11Uri ParsePkcs11Uri(std::string_view text, std::string_view option) {
  Pkcs11Uri uri;
  text.remove_prefix(std::string_view("pkcs11:").size());
  const auto query = text.find('?');
  TakeAll(uri, text.substr(0, query), ';', option);
  if (query != std::string_view::npos) TakeAll(uri, text.substr(query + 1), '&', option);
  return uri;
}

}  // namespace zt::tool
