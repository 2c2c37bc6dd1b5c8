// zt pin change (the user sets a new user PIN with C_SetPIN) and zt pin unblock (the
// security officer sets a new user PIN with C_InitPIN, which also ends a lock after
// too many wrong PINs), through standard PKCS#11 on the configured module.
#include <cstdio>

#include "admin_session.h"
#include "help_text.h"
#include "library_session.h"
#include "subcommands.h"
#include "tool_errors.h"
#include "translation.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

// The new user PIN: --new-pin-file, ZT_NEW_PIN, or a prompt asked twice; never a default.
SecretText NewUserPin(const ParsedArguments& parsed, const CK_TOKEN_INFO& token) {
  auto pin = ReadNewPin({"--new-pin-file", parsed.Value("new-pin-file").value_or(""), "ZT_NEW_PIN",
                         TrFormat("New user PIN of token \"%s\"", FieldText(token.label).c_str())});
  if (!pin) throw UsageError(Tr("no new PIN: give --new-pin-file FILE or ZT_NEW_PIN, or run on a terminal"));
  const std::size_t length = pin->Text().size();
  if (length < token.ulMinPinLen || length > token.ulMaxPinLen) {
    throw UsageError(TrFormat("%s has %zu characters; this token takes %lu to %lu", Tr("the new PIN"), length,
                              static_cast<unsigned long>(token.ulMinPinLen),
                              static_cast<unsigned long>(token.ulMaxPinLen)));
  }
  return std::move(*pin);
}

void CheckStandardInputUse(const ParsedArguments& parsed, const char* otherOption) {
  if (parsed.Value("new-pin-file") == "-" && parsed.Value(otherOption) == "-") {
    throw UsageError(Tr("standard input cannot carry two PINs"));
  }
}

int ChangePinCommand(Arguments arguments) {
  const ParsedArguments parsed(arguments, {{"new-pin-file", true}});
  if (parsed.Has("help")) return PrintHelp("pin change");
  parsed.ExpectPositional(0, "zt pin change");
  CheckStandardInputUse(parsed, "pin-file");
  ApplyModuleOption(parsed);
  const AdminModule module(parsed);
  const CK_SLOT_ID slot = ChosenSlot(module, parsed);
  const CK_TOKEN_INFO token = TokenInfo(module.Functions(), slot).value_or(CK_TOKEN_INFO{});
  const SecretText oldPin = UserPin(parsed, FieldText(token.label));
  const SecretText newPin = NewUserPin(parsed, token);
  const AdminSession session(module.Functions(), slot);
  CheckRv("C_SetPIN", module.Functions().C_SetPIN(session.Handle(), Utf8(oldPin), oldPin.Text().size(), Utf8(newPin),
                                      newPin.Text().size()));
  std::printf("%s\n", FieldText(token.label).c_str());
  return kExitSuccess;
}

int UnblockPinCommand(Arguments arguments) {
  const ParsedArguments parsed(arguments, {{"new-pin-file", true}, {"so-pin-file", true}});
  if (parsed.Has("help")) return PrintHelp("pin unblock");
  parsed.ExpectPositional(0, "zt pin unblock");
  CheckStandardInputUse(parsed, "so-pin-file");
  ApplyModuleOption(parsed);
  const AdminModule module(parsed);
  const CK_SLOT_ID slot = ChosenSlot(module, parsed);
  const CK_TOKEN_INFO token = TokenInfo(module.Functions(), slot).value_or(CK_TOKEN_INFO{});
  const SecretText soPin = PinOrDefault({"--so-pin-file", parsed.Value("so-pin-file").value_or(""), "ZT_SO_PIN",
                                         TrFormat("SO PIN of token \"%s\"", FieldText(token.label).c_str())},
                                        "ZTCORE_DEFAULT_SO_PIN", ZT_DEFAULT_SO_PIN);
  const SecretText newPin = NewUserPin(parsed, token);
  const AdminSession session(module.Functions(), slot);
  const AdminLogin login(module.Functions(), session.Handle(), CKU_SO, soPin);
  CheckRv("C_InitPIN", module.Functions().C_InitPIN(session.Handle(), Utf8(newPin), newPin.Text().size()));
  std::printf("%s\n", FieldText(token.label).c_str());
  return kExitSuccess;
}

}  // namespace

int RunPin(Arguments arguments) {
  const std::string_view action = ActionOf(arguments, "pin", {"change", "unblock"});
  if (action.empty()) return PrintHelp("pin");
  return action == "change" ? ChangePinCommand(arguments.subspan(1)) : UnblockPinCommand(arguments.subspan(1));
}

}  // namespace zt::tool
