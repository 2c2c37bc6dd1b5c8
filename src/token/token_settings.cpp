// The PIN, request and token settings: environment first, then the built-in default.
#include "token/token_settings.h"

#include <cstdlib>
#include <string_view>

namespace zt {
namespace {

const char* SettingOrDefault(const char* name, const char* builtIn) {
  const char* value = std::getenv(name);
  return (value != nullptr && value[0] != '\0') ? value : builtIn;
}

// A blank-padded token information field without its padding.
template <std::size_t N>
std::string_view Unpadded(const CK_UTF8CHAR (&field)[N]) {
  std::string_view text(reinterpret_cast<const char*>(field), N);
  const auto end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

const char* DefaultUserPin() { return SettingOrDefault("ZTCORE_DEFAULT_USER_PIN", ZT_DEFAULT_USER_PIN); }

const char* DefaultSoPin() { return SettingOrDefault("ZTCORE_DEFAULT_SO_PIN", ZT_DEFAULT_SO_PIN); }

RequestBuilder RequestBuilderSetting() {
  const std::string_view value = SettingOrDefault("ZTCORE_REQUEST_BUILDER", "module");
  if (value == "module") return RequestBuilder::kModule;
  if (value == "library") return RequestBuilder::kLibrary;
  return RequestBuilder::kUnknown;
}

const char* ChosenToken() { return SettingOrDefault("ZTCORE_TOKEN", nullptr); }

bool IsChosenToken(const CK_TOKEN_INFO& info) {
  const char* chosen = ChosenToken();
  if (chosen == nullptr) return true;
  return Unpadded(info.label) == chosen || Unpadded(info.serialNumber) == chosen;
}

}  // namespace zt
