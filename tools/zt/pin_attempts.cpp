// The wrong-PIN details of failure lines.
#include "pin_attempts.h"

#include <optional>
#include <vector>

#include "admin_module.h"
#include "admin_session.h"
#include "command_line.h"
#include "translation.h"

namespace zt::tool {
namespace {

struct PinUse {
  PinRole role;
  bool isDefault;
};

// zt presents at most one PIN per run to log in; the last one noted is the one refused.
std::optional<PinUse> lastPinUse;

// The token's flags as it shows them now, after the refused try.
std::optional<CK_FLAGS> ChosenTokenFlags() {
  try {
    const std::vector<std::string> none;
    const ParsedArguments arguments(none, {});
    const AdminModule module(arguments);
    const auto info = TokenInfo(module.Functions(), ChosenSlot(module, arguments));
    if (!info) return std::nullopt;
    return info->flags;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// What the token's flags say about the tries left for the role's PIN, or "".
std::string TriesLeft(CK_FLAGS flags, bool user) {
  if (flags & (user ? CKF_USER_PIN_LOCKED : CKF_SO_PIN_LOCKED)) {
    return user ? Tr("The user PIN is now locked (zt pin unblock).") : Tr("The SO PIN is now locked.");
  }
  if (flags & (user ? CKF_USER_PIN_FINAL_TRY : CKF_SO_PIN_FINAL_TRY)) {
    return user ? Tr("One try is left before the user PIN locks.") : Tr("One try is left before the SO PIN locks.");
  }
  if (flags & (user ? CKF_USER_PIN_COUNT_LOW : CKF_SO_PIN_COUNT_LOW)) {
    return user ? Tr("The token reports a low count of tries left before the user PIN locks.")
                : Tr("The token reports a low count of tries left before the SO PIN locks.");
  }
  return "";
}

}  // namespace

void NotePinUse(PinRole role, bool isDefault) { lastPinUse = PinUse{role, isDefault}; }

std::string PinFailureDetail(uint32_t code) {
  if (code != CKR_PIN_INCORRECT || !lastPinUse) return "";
  const bool user = lastPinUse->role == PinRole::kUser;
  std::string detail;
  if (lastPinUse->isDefault) {
    detail = user ? Tr("No user PIN was given (--pin-file, ZT_PIN or a terminal to ask on), so the default user PIN "
                       "was tried; the try counts.")
                  : Tr("No SO PIN was given (--so-pin-file, ZT_SO_PIN or a terminal to ask on), so the default SO "
                       "PIN was tried; the try counts.");
  }
  if (const auto flags = ChosenTokenFlags()) {
    const std::string tries = TriesLeft(*flags, user);
    if (!tries.empty()) detail += (detail.empty() ? "" : " ") + tries;
  }
  return detail;
}

}  // namespace zt::tool
