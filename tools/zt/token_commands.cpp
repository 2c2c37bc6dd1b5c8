// zt token init / zt token list: token administration through standard PKCS#11 calls
// on the configured module.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin_module.h"
#include "admin_session.h"
#include "failure_hints.h"
#include "help_text.h"
#include "json_text.h"
#include "key_algorithms.h"
#include "library_session.h"
#include "loader/padded_label.h"
#include "pin_input.h"
#include "subcommands.h"
#include "token_flags.h"
#include "tool_errors.h"
#include "translation.h"
#include "utf_text.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

constexpr std::size_t kLabelSize = loader::kTokenLabelSize;

// After C_InitToken a module may move the new token to another slot: the initialised
// slot itself if it shows the label, else the last slot whose token has the label and
// no user PIN yet.
CK_SLOT_ID SlotOfNewToken(const AdminModule& module, CK_SLOT_ID initialised, const std::string& paddedLabel) {
  auto matches = [&](CK_SLOT_ID slot, bool needsNoUserPin) {
    const auto info = TokenInfo(module.Functions(), slot);
    if (!info || !(info->flags & CKF_TOKEN_INITIALIZED)) return false;
    if (needsNoUserPin && (info->flags & CKF_USER_PIN_INITIALIZED)) return false;
    return std::string(reinterpret_cast<const char*>(info->label), kLabelSize) == paddedLabel;
  };
  const auto slots = module.Slots();
  for (const CK_SLOT_ID slot : slots) {
    if (slot == initialised && matches(slot, false)) return slot;
  }
  const auto newest = std::find_if(slots.rbegin(), slots.rend(), [&](CK_SLOT_ID slot) { return matches(slot, true); });
  if (newest != slots.rend()) return *newest;
  throw ToolFailure(Tr("the new token cannot be found among the module's slots"));
}

// Both PINs must fit the token's limits before anything is written: C_InitToken cannot be
// undone through PKCS#11, and a refused C_InitPIN after it would leave a token without a
// user PIN.
void CheckPinLength(const SecretText& pin, const char* which, const CK_TOKEN_INFO& token) {
  const std::size_t length = pin.Text().size();
  if (length >= token.ulMinPinLen && length <= token.ulMaxPinLen) return;
  throw UsageError(TrFormat("%s has %zu characters; this token takes %lu to %lu", which, length,
                            static_cast<unsigned long>(token.ulMinPinLen),
                            static_cast<unsigned long>(token.ulMaxPinLen)));
}

int InitToken(Arguments arguments) {
  const ParsedArguments parsed(arguments, {{"label", true}, {"so-pin-file", true}});
  if (parsed.Has("help")) return PrintHelp("token init");
  parsed.ExpectPositional(0, "zt token init --label LABEL");
  if (parsed.Has("token"))
    throw UsageError(Tr("token init works on the free slot and takes no --token; name it with --label"));
  const std::string label = parsed.Required("label");
  Utf8ToUtf16OrUsageError(label, Tr("the label"));
  if (label.size() > kLabelSize) throw UsageError(Tr("the label is longer than 32 bytes"));
  std::string paddedLabel = loader::PaddedLabel(label, kLabelSize);

  const SecretText soPin = NewPinOrDefault({"--so-pin-file", parsed.Value("so-pin-file").value_or(""), "ZT_SO_PIN",
                                            TrFormat("SO PIN of the new token \"%s\"", label.c_str())},
                                           "ZTCORE_DEFAULT_SO_PIN", ZT_DEFAULT_SO_PIN);
  const SecretText userPin = NewPinOrDefault({"--pin-file", parsed.Value("pin-file").value_or(""), "ZT_PIN",
                                              TrFormat("User PIN of the new token \"%s\"", label.c_str())},
                                             "ZTCORE_DEFAULT_USER_PIN", ZT_DEFAULT_USER_PIN);

  AdminModule module(parsed);
  CK_FUNCTION_LIST& functions = module.Functions();
  const auto slots = module.Slots();
  if (slots.empty()) throw ToolFailure(Tr("the token module lists no slot"));
  const CK_SLOT_ID freeSlot = slots.back();
  CK_SLOT_INFO slotInfo{};
  CheckRv("C_GetSlotInfo", functions.C_GetSlotInfo(freeSlot, &slotInfo));
  if (!(slotInfo.flags & CKF_TOKEN_PRESENT)) {
    throw ToolFailure(TrFormat("the last slot (%lu) holds no token", static_cast<unsigned long>(freeSlot)));
  }
  // Initialising a token wipes it: never do that to one already in use.
  const auto freeToken = TokenInfo(functions, freeSlot);
  if (freeToken && (freeToken->flags & CKF_TOKEN_INITIALIZED)) {
    throw ToolFailure(
        TrFormat("no free slot: the last slot (%lu) holds an initialised token, which zt never "
                 "re-initialises",
                 static_cast<unsigned long>(freeSlot)));
  }

  if (freeToken) {
    CheckPinLength(soPin, Tr("the SO PIN"), *freeToken);
    CheckPinLength(userPin, Tr("the user PIN"), *freeToken);
  }

  // A label already in use is allowed (PKCS#11 does not forbid it), but --token LABEL can
  // then no longer choose: the warning says so, with the serial numbers that still can.
  std::vector<std::string> sameLabel;
  for (const CK_SLOT_ID slot : slots) {
    const auto info = TokenInfo(functions, slot);
    if (slot != freeSlot && info && (info->flags & CKF_TOKEN_INITIALIZED) && FieldText(info->label) == label) {
      sameLabel.push_back(FieldText(info->serialNumber));
    }
  }

  CheckRv("C_InitToken", functions.C_InitToken(freeSlot, Utf8(soPin), soPin.Text().size(),
                                reinterpret_cast<CK_UTF8CHAR_PTR>(paddedLabel.data())));
  const CK_SLOT_ID newSlot = SlotOfNewToken(module, freeSlot, paddedLabel);
  if (!sameLabel.empty()) {
    std::string serials;
    for (const auto& serial : sameLabel) serials += (serials.empty() ? "" : ", ") + serial;
    const auto info = TokenInfo(functions, newSlot);
    std::fprintf(
        stderr, "zt: %s\n",
        TrFormat("warning: the label \"%s\" is also the label of the token with serial %s; choose these "
                 "tokens by serial number (this one: %s), --token \"%s\" names them all",
                 label.c_str(), serials.c_str(), info ? FieldText(info->serialNumber).c_str() : "?", label.c_str())
            .c_str());
  }
  const AdminSession session(functions, newSlot);
  CheckRv("C_Login", functions.C_Login(session.Handle(), CKU_SO, Utf8(soPin), soPin.Text().size()));
  const CK_RV initPin = functions.C_InitPIN(session.Handle(), Utf8(userPin), userPin.Text().size());
  functions.C_Logout(session.Handle());
  CheckRv("C_InitPIN", initPin);
  std::printf("%s\n", label.c_str());
  return kExitSuccess;
}

// The token's mechanism list; the module's answer when it cannot be read.
CK_RV ReadMechanisms(CK_FUNCTION_LIST& functions, CK_SLOT_ID slot, std::vector<CK_MECHANISM_TYPE>& mechanisms) {
  CK_ULONG count = 0;
  CK_RV rv = functions.C_GetMechanismList(slot, nullptr, &count);
  if (rv == CKR_OK) {
    mechanisms.resize(count);
    rv = functions.C_GetMechanismList(slot, mechanisms.data(), &count);
    mechanisms.resize(std::min<std::size_t>(count, mechanisms.size()));
  }
  return rv;
}

void PrintSlot(CK_FUNCTION_LIST& functions, CK_SLOT_ID slot) {
  CK_SLOT_INFO info{};
  CheckRv("C_GetSlotInfo", functions.C_GetSlotInfo(slot, &info));
  std::printf("Slot %lu\n", static_cast<unsigned long>(slot));
  std::printf("  description:        %s\n", FieldText(info.slotDescription).c_str());
  std::printf("  manufacturer:       %s\n", FieldText(info.manufacturerID).c_str());
  std::printf("  flags:              %s\n", DescribeFlags(info.flags, SlotFlagNames()).c_str());
  if (!(info.flags & CKF_TOKEN_PRESENT)) {
    std::printf("  token:              none\n");
    return;
  }
  CK_TOKEN_INFO token{};
  // One token that cannot be read does not hide the others.
  if (const CK_RV rv = functions.C_GetTokenInfo(slot, &token); rv != CKR_OK) {
    std::printf("  token:              unreadable (error 0x%lx)\n", static_cast<unsigned long>(rv));
    return;
  }
  std::printf("  token label:        %s\n", FieldText(token.label).c_str());
  std::printf("  token manufacturer: %s\n", FieldText(token.manufacturerID).c_str());
  std::printf("  token model:        %s\n", FieldText(token.model).c_str());
  std::printf("  token serial:       %s\n", FieldText(token.serialNumber).c_str());
  std::printf("  token flags:        %s\n", DescribeFlags(token.flags, TokenFlagNames()).c_str());
  std::vector<CK_MECHANISM_TYPE> mechanisms;
  if (const CK_RV rv = ReadMechanisms(functions, slot, mechanisms); rv != CKR_OK) {
    std::printf("  key algorithms:     unreadable (error 0x%lx)\n", static_cast<unsigned long>(rv));
    return;
  }
  std::printf("  key algorithms:     %s\n", KeyAlgorithmsAllowed(mechanisms).c_str());
}

std::string FlagsJson(CK_FLAGS flags, std::span<const FlagName> names) {
  std::vector<std::string> items;
  for (const auto& entry : names) {
    if (flags & entry.flag) items.push_back(JsonString(entry.name));
  }
  return JsonArray(items);
}

// The key algorithms as names, [] for none; null when the mechanism list cannot be read.
std::string KeyAlgorithmsJson(CK_FUNCTION_LIST& functions, CK_SLOT_ID slot) {
  std::vector<CK_MECHANISM_TYPE> mechanisms;
  if (ReadMechanisms(functions, slot, mechanisms) != CKR_OK) return "null";
  std::vector<std::string> items;
  for (const std::string_view name : AllowedKeyAlgorithms(mechanisms)) items.push_back(JsonString(name));
  return JsonArray(items);
}

// {"slot": 1, "description": ..., "manufacturer": ..., "flags": [...], "token": {...} or null}
std::string SlotJson(CK_FUNCTION_LIST& functions, CK_SLOT_ID slot) {
  CK_SLOT_INFO info{};
  CheckRv("C_GetSlotInfo", functions.C_GetSlotInfo(slot, &info));
  JsonObject object;
  object.Add("slot", std::to_string(slot))
      .AddText("description", FieldText(info.slotDescription))
      .AddText("manufacturer", FieldText(info.manufacturerID))
      .Add("flags", FlagsJson(info.flags, SlotFlagNames()));
  CK_TOKEN_INFO token{};
  if (!(info.flags & CKF_TOKEN_PRESENT) || functions.C_GetTokenInfo(slot, &token) != CKR_OK) {
    return object.Add("token", "null").Text();
  }
  JsonObject tokenObject;
  tokenObject.AddText("label", FieldText(token.label))
      .AddText("manufacturer", FieldText(token.manufacturerID))
      .AddText("model", FieldText(token.model))
      .AddText("serial", FieldText(token.serialNumber))
      .Add("flags", FlagsJson(token.flags, TokenFlagNames()))
      .AddBool("initialised", (token.flags & CKF_TOKEN_INITIALIZED) != 0)
      .Add("min_pin_length", std::to_string(token.ulMinPinLen))
      .Add("max_pin_length", std::to_string(token.ulMaxPinLen))
      .Add("key_algorithms", KeyAlgorithmsJson(functions, slot));
  return object.Add("token", tokenObject.Text()).Text();
}

int ListTokens(Arguments arguments) {
  const ParsedArguments parsed(arguments, {{"json", false}});
  if (parsed.Has("help")) return PrintHelp("token list");
  parsed.ExpectPositional(0, "zt token list");
  ApplyModuleOption(parsed);
  const std::string chosen = ChosenTokenText(parsed);
  AdminModule module(parsed);
  std::vector<std::string> json;
  bool first = true;
  for (const CK_SLOT_ID slot : module.Slots()) {
    // With a token chosen, only its slot is listed.
    const auto info = chosen.empty() ? std::nullopt : TokenInfo(module.Functions(), slot);
    if (!chosen.empty() && (!info || !IsChosen(*info, chosen))) continue;
    if (parsed.Has("json")) {
      json.push_back(SlotJson(module.Functions(), slot));
    } else {
      if (!first) std::printf("\n");
      PrintSlot(module.Functions(), slot);
    }
    first = false;
  }
  if (first && !chosen.empty()) throw CodeFailure(LIBR_TOKEN_NOT_DETECTED, NoTokenDetail(chosen, true));
  if (parsed.Has("json")) std::printf("%s\n", JsonArray(json).c_str());
  return kExitSuccess;
}

}  // namespace

int RunToken(Arguments arguments) {
  const std::string_view action = ActionOf(arguments, "token", {"init", "list"});
  if (action.empty()) return PrintHelp("token");
  return action == "init" ? InitToken(arguments.subspan(1)) : ListTokens(arguments.subspan(1));
}

}  // namespace zt::tool
