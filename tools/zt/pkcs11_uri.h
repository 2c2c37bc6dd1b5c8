// PKCS#11 URIs (RFC 7512) as p11tool and p11-kit take them, for --token and --module:
// "pkcs11:token=My%20token;serial=0123?module-path=/usr/lib/x.so". zt uses the token's
// attributes (token, serial, manufacturer, model) and the module's (module-path,
// module-name); attributes of objects or slots are refused rather than ignored.
#pragma once

#include <p11-kit/pkcs11.h>

#include <optional>
#include <string>
#include <string_view>

namespace zt::tool {

struct Pkcs11Uri {
  std::optional<std::string> token;  // the label
  std::optional<std::string> serial;
  std::optional<std::string> manufacturer;
  std::optional<std::string> model;
  std::optional<std::string> modulePath;
  std::optional<std::string> moduleName;

  bool NamesAToken() const { return token || serial || manufacturer || model; }
  // True when every token attribute the URI gives is the token's.
  bool Matches(const CK_TOKEN_INFO& info) const;
};

bool IsPkcs11Uri(std::string_view text);

// The URI's attributes, percent-decoded; a UsageError naming the option for a malformed
// URI or an attribute zt does not use.
Pkcs11Uri ParsePkcs11Uri(std::string_view text, std::string_view option);

}  // namespace zt::tool
