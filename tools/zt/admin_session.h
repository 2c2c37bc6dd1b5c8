// What the administration subcommands share: the token they work on (--token, else
// ZTCORE_TOKEN, else the first initialised token, as libztcore chooses), a read-write
// session on it closed on every path, a user login undone on every path, and the PINs
// with their defaults.
#pragma once

#include <p11-kit/pkcs11.h>

#include <optional>
#include <string>

#include "admin_module.h"
#include "command_line.h"
#include "pin_input.h"
#include "secret_text.h"

namespace zt::tool {

// A blank-padded PKCS#11 text field without its padding.
template <std::size_t N>
std::string FieldText(const unsigned char (&field)[N]) {
  std::string text(reinterpret_cast<const char*>(field), N);
  const auto end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::optional<CK_TOKEN_INFO> TokenInfo(CK_FUNCTION_LIST& functions, CK_SLOT_ID slot);

// The label or serial number the user chose (--token, else ZTCORE_TOKEN), or "".
std::string ChosenTokenText(const ParsedArguments& arguments);
// True when the token's label or serial number is the chosen text, or every token
// attribute of a chosen PKCS#11 URI is the token's, or nothing is chosen.
bool IsChosen(const CK_TOKEN_INFO& info, const std::string& chosen);

// The slot of the token to work on; a CodeFailure with LIBR_TOKEN_NOT_DETECTED (as
// libztcore's Init reports it) when no initialised token matches, a UsageError listing
// the candidates with their serial numbers when several do.
CK_SLOT_ID ChosenSlot(const AdminModule& module, const ParsedArguments& arguments);

// Before the library starts with a token chosen: the same UsageError when several
// tokens match, and ZTCORE_TOKEN set to the serial number of the one that matches (the
// library takes a label or serial, not a URI). A module that cannot be reached is left
// for the library to report.
void ResolveTokenChoice(const ParsedArguments& arguments);

// The label of the chosen token, for a user PIN prompt; "" when there will be no prompt
// or the token cannot be found (the work that follows reports why).
std::string PromptTokenLabel(const ParsedArguments& arguments);

// The PIN from its sources, else the environment default, else the built-in default.
SecretText PinOrDefault(const PinSource& source, const char* defaultSetting, const char* builtIn);
// The same for a PIN being set (asked twice at a prompt).
SecretText NewPinOrDefault(const PinSource& source, const char* defaultSetting, const char* builtIn);
// The user PIN as the library would take it: --pin-file, ZT_PIN, a prompt naming the
// token, else ZTCORE_DEFAULT_USER_PIN, else the built-in default.
SecretText UserPin(const ParsedArguments& arguments, const std::string& tokenLabel);

CK_UTF8CHAR_PTR Utf8(const SecretText& text);

// A read-write session, closed on every path.
class AdminSession {
 public:
  AdminSession(CK_FUNCTION_LIST& functions, CK_SLOT_ID slot);
  ~AdminSession();
  AdminSession(const AdminSession&) = delete;
  AdminSession& operator=(const AdminSession&) = delete;
  CK_SESSION_HANDLE Handle() const { return handle_; }

 private:
  CK_FUNCTION_LIST& functions_;
  CK_SESSION_HANDLE handle_ = 0;
};

// A login of the user type, logged out on every path.
class AdminLogin {
 public:
  AdminLogin(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session, CK_USER_TYPE user, const SecretText& pin);
  ~AdminLogin();
  AdminLogin(const AdminLogin&) = delete;
  AdminLogin& operator=(const AdminLogin&) = delete;

 private:
  CK_FUNCTION_LIST& functions_;
  CK_SESSION_HANDLE session_;
};

// The module, the chosen token and a user session on it: what container and certificate
// administration need.
struct UserWork {
  // The user PIN from its sources, or a copy of the one given.
  explicit UserWork(const ParsedArguments& arguments, const SecretText* givenPin = nullptr);

  AdminModule module;
  CK_SLOT_ID slot;
  std::string tokenLabel;
  AdminSession session;
  SecretText pin;
  AdminLogin login;

  CK_FUNCTION_LIST& Functions() const { return module.Functions(); }
};

}  // namespace zt::tool
