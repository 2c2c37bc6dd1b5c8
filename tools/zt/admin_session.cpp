// The token choice, the session and login guards and the PIN defaults of administration.
#include "admin_session.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "failure_hints.h"
#include "pin_attempts.h"
#include "tool_errors.h"
#include "ztcore.h"

namespace zt::tool {

std::optional<CK_TOKEN_INFO> TokenInfo(CK_FUNCTION_LIST& functions, CK_SLOT_ID slot) {
  CK_TOKEN_INFO info{};
  if (functions.C_GetTokenInfo(slot, &info) != CKR_OK) return std::nullopt;
  return info;
}

std::string ChosenTokenText(const ParsedArguments& arguments) {
  if (const auto token = arguments.Value("token")) return *token;
  const char* configured = std::getenv("ZTCORE_TOKEN");
  return configured != nullptr ? configured : "";
}

bool IsChosen(const CK_TOKEN_INFO& info, const std::string& chosen) {
  return chosen.empty() || FieldText(info.label) == chosen || FieldText(info.serialNumber) == chosen;
}

CK_SLOT_ID ChosenSlot(const AdminModule& module, const ParsedArguments& arguments) {
  const std::string chosen = ChosenTokenText(arguments);
  bool anyInitialised = false;
  for (const CK_SLOT_ID slot : module.Slots()) {
    const auto info = TokenInfo(module.Functions(), slot);
    if (!info || !(info->flags & CKF_TOKEN_INITIALIZED)) continue;
    anyInitialised = true;
    if (IsChosen(*info, chosen)) return slot;
  }
  throw CodeFailure(LIBR_TOKEN_NOT_DETECTED, NoTokenDetail(chosen, anyInitialised));
}

std::string PromptTokenLabel(const ParsedArguments& arguments) {
  if (arguments.Has("pin-file") || std::getenv("ZT_PIN") != nullptr || !isatty(STDIN_FILENO)) return "";
  try {
    const AdminModule module(arguments);
    const auto info = TokenInfo(module.Functions(), ChosenSlot(module, arguments));
    return info ? FieldText(info->label) : "";
  } catch (const std::exception&) {
    return "";
  }
}

SecretText PinOrDefault(const PinSource& source, const char* defaultSetting, const char* builtIn) {
  const PinRole role =
      std::string_view(defaultSetting) == "ZTCORE_DEFAULT_SO_PIN" ? PinRole::kSecurityOfficer : PinRole::kUser;
  auto pin = ReadPin(source);
  NotePinUse(role, !pin);
  if (pin) return std::move(*pin);
  const char* configured = std::getenv(defaultSetting);
  return SecretText(configured != nullptr && *configured != '\0' ? configured : builtIn);
}

SecretText NewPinOrDefault(const PinSource& source, const char* defaultSetting, const char* builtIn) {
  if (auto pin = ReadNewPin(source)) return std::move(*pin);
  const char* configured = std::getenv(defaultSetting);
  return SecretText(configured != nullptr && *configured != '\0' ? configured : builtIn);
}

SecretText UserPin(const ParsedArguments& arguments, const std::string& tokenLabel) {
  return PinOrDefault(UserPinSource(arguments, tokenLabel), "ZTCORE_DEFAULT_USER_PIN", ZT_DEFAULT_USER_PIN);
}

CK_UTF8CHAR_PTR Utf8(const SecretText& text) {
  return reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(text.Text().data()));
}

AdminSession::AdminSession(CK_FUNCTION_LIST& functions, CK_SLOT_ID slot) : functions_(functions) {
  CheckRv(functions_.C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &handle_));
}

AdminSession::~AdminSession() { functions_.C_CloseSession(handle_); }

AdminLogin::AdminLogin(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session, CK_USER_TYPE user, const SecretText& pin)
    : functions_(functions), session_(session) {
  const CK_RV rv = functions_.C_Login(session_, user, Utf8(pin), pin.Text().size());
  // Another session of this application may already be logged in as the user.
  if (rv != CKR_USER_ALREADY_LOGGED_IN) CheckRv(rv);
}

AdminLogin::~AdminLogin() { functions_.C_Logout(session_); }

UserWork::UserWork(const ParsedArguments& arguments, const SecretText* givenPin)
    : module(arguments),
      slot(ChosenSlot(module, arguments)),
      tokenLabel(FieldText(TokenInfo(module.Functions(), slot).value_or(CK_TOKEN_INFO{}).label)),
      session(module.Functions(), slot),
      pin(givenPin != nullptr ? SecretText(givenPin->Text()) : UserPin(arguments, tokenLabel)),
      login(module.Functions(), session.Handle(), CKU_USER, pin) {}

}  // namespace zt::tool
