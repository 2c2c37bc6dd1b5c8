// The token choice, the session and login guards and the PIN defaults of administration.
#include "admin_session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "failure_hints.h"
#include "pin_attempts.h"
#include "pkcs11_uri.h"
#include "tool_errors.h"
#include "translation.h"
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
  if (chosen.empty()) return true;
  if (IsPkcs11Uri(chosen)) return ParsePkcs11Uri(chosen, "--token").Matches(info);
  return FieldText(info.label) == chosen || FieldText(info.serialNumber) == chosen;
}

namespace {

struct InitialisedToken {
  CK_SLOT_ID slot;
  CK_TOKEN_INFO info;
};

std::vector<InitialisedToken> InitialisedTokens(const AdminModule& module) {
  std::vector<InitialisedToken> tokens;
  for (const CK_SLOT_ID slot : module.Slots()) {
    const auto info = TokenInfo(module.Functions(), slot);
    if (info && (info->flags & CKF_TOKEN_INITIALIZED)) tokens.push_back({slot, *info});
  }
  return tokens;
}

// The tokens that match the choice; a UsageError naming them when there are several.
std::vector<InitialisedToken> MatchingTokens(const std::vector<InitialisedToken>& tokens, const std::string& chosen) {
  std::vector<InitialisedToken> matches;
  for (const auto& token : tokens) {
    if (IsChosen(token.info, chosen)) matches.push_back(token);
  }
  if (matches.size() > 1 && !chosen.empty()) {
    std::string candidates;
    for (std::size_t i = 0; i < matches.size(); ++i) {
      candidates +=
          (i == 0 ? "" : ", ") + TrFormat("\"%s\" serial %s (slot %lu)", FieldText(matches[i].info.label).c_str(),
                                          FieldText(matches[i].info.serialNumber).c_str(),
                                          static_cast<unsigned long>(matches[i].slot));
    }
    throw UsageError(TrFormat("--token '%s' matches %zu tokens: %s; choose one by its serial number", chosen.c_str(),
                              matches.size(), candidates.c_str()));
  }
  return matches;
}

}  // namespace

CK_SLOT_ID ChosenSlot(const AdminModule& module, const ParsedArguments& arguments) {
  const std::string chosen = ChosenTokenText(arguments);
  const std::vector<InitialisedToken> tokens = InitialisedTokens(module);
  const std::vector<InitialisedToken> matches = MatchingTokens(tokens, chosen);
  if (!matches.empty()) return matches.front().slot;
  throw CodeFailure(LIBR_TOKEN_NOT_DETECTED, NoTokenDetail(chosen, !tokens.empty()));
}

void ResolveTokenChoice(const ParsedArguments& arguments) {
  const std::string chosen = ChosenTokenText(arguments);
  if (chosen.empty()) return;
  std::vector<InitialisedToken> tokens;
  try {
    const AdminModule module(arguments);
    tokens = InitialisedTokens(module);
  } catch (const ToolFailure&) {
    return;
  } catch (const CodeFailure&) {
    return;
  }
  const std::vector<InitialisedToken> matches = MatchingTokens(tokens, chosen);
  if (matches.size() != 1) return;
  const std::string serial = FieldText(matches.front().info.serialNumber);
  const auto sameSerial = std::ranges::count_if(
      tokens, [&](const InitialisedToken& token) { return FieldText(token.info.serialNumber) == serial; });
  if (!serial.empty() && sameSerial == 1) setenv("ZTCORE_TOKEN", serial.c_str(), 1);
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
  CheckRv("C_OpenSession", functions_.C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &handle_));
}

AdminSession::~AdminSession() { functions_.C_CloseSession(handle_); }

AdminLogin::AdminLogin(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session, CK_USER_TYPE user, const SecretText& pin)
    : functions_(functions), session_(session) {
  const CK_RV rv = functions_.C_Login(session_, user, Utf8(pin), pin.Text().size());
  // Another session of this application may already be logged in as the user.
  if (rv != CKR_USER_ALREADY_LOGGED_IN) CheckRv("C_Login", rv);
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
