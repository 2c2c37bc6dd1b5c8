// The wrong-PIN details of failure lines.
#include "pin_attempts.h"

#include <optional>
#include <vector>

#include "admin_module.h"
#include "admin_session.h"
#include "command_line.h"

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

}  // namespace

void NotePinUse(PinRole role, bool isDefault) { lastPinUse = PinUse{role, isDefault}; }

std::string PinFailureDetail(uint32_t code) {
  if (code != CKR_PIN_INCORRECT || !lastPinUse) return "";
  const bool user = lastPinUse->role == PinRole::kUser;
  const std::string which = user ? "user PIN" : "SO PIN";
  std::string detail;
  if (lastPinUse->isDefault) {
    detail = "No " + which + " was given (" + (user ? "--pin-file, ZT_PIN" : "--so-pin-file, ZT_SO_PIN") +
             " or a terminal to ask on), so the default " + which + " was tried; the try counts.";
  }
  if (const auto flags = ChosenTokenFlags()) {
    const CK_FLAGS finalTry = user ? CKF_USER_PIN_FINAL_TRY : CKF_SO_PIN_FINAL_TRY;
    const CK_FLAGS countLow = user ? CKF_USER_PIN_COUNT_LOW : CKF_SO_PIN_COUNT_LOW;
    const CK_FLAGS locked = user ? CKF_USER_PIN_LOCKED : CKF_SO_PIN_LOCKED;
    std::string tries;
    if (*flags & locked) {
      tries = "The " + which + " is now locked" + (user ? " (zt pin unblock)." : ".");
    } else if (*flags & finalTry) {
      tries = "One try is left before the " + which + " locks.";
    } else if (*flags & countLow) {
      tries = "The token reports a low count of tries left before the " + which + " locks.";
    }
    if (!tries.empty()) detail += (detail.empty() ? "" : " ") + tries;
  }
  return detail;
}

}  // namespace zt::tool
