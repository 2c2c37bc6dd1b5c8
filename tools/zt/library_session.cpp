// Starting the library for a subcommand.
#include "library_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "admin_module.h"
#include "admin_session.h"
#include "failure_hints.h"
#include "loader/module_functions.h"
#include "pin_attempts.h"
#include "pin_input.h"
#include "pkcs11_uri.h"
#include "tool_errors.h"
#include "translation.h"
#include "utf_text.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

// Init answers LIBR_NOT_INITIALIZED both for a module it cannot bind and for a refused
// C_Initialize; the shared loader, asked the library's question, tells which and why, and
// the software token's store folder is named when the module is the software token.
std::string ModuleProblem(const ParsedArguments& arguments) {
  const std::string path = AdminModulePath(arguments);
  std::string problem = loader::ModuleBindingProblem(path);
  if (problem.empty()) return SoftTokenStoreDetail(path);
  return problem.ends_with('.') ? problem : problem + ".";
}

// Why Init found no token: none initialised, or none with the chosen label or serial.
std::string NoTokenProblem(const ParsedArguments& arguments) {
  try {
    const AdminModule module(arguments);
    bool anyInitialised = false;
    for (const CK_SLOT_ID slot : module.Slots()) {
      const auto info = TokenInfo(module.Functions(), slot);
      anyInitialised = anyInitialised || (info && (info->flags & CKF_TOKEN_INITIALIZED));
    }
    return NoTokenDetail(ChosenTokenText(arguments), anyInitialised);
  } catch (const std::exception&) {
    return "";
  }
}

// Init with the PIN (null: the library's default), explaining a module that did not load.
void InitWith(const ParsedArguments& arguments, const SecretText* pin) {
  std::u16string widePin;
  if (pin != nullptr) widePin = Utf8ToUtf16OrUsageError(pin->Text(), Tr("the user PIN"));
  const int32_t result = Init(pin != nullptr ? widePin.c_str() : nullptr);
  WipeText(widePin);
  if (result == 1) return;
  const uint32_t code = GetErrorCode();
  if (code == LIBR_NOT_INITIALIZED) throw CodeFailure(code, ModuleProblem(arguments));
  if (code == LIBR_TOKEN_NOT_DETECTED) throw CodeFailure(code, NoTokenProblem(arguments));
  throw CodeFailure(code);
}

// Sets ZTCORE_TOKEN from --token; a PKCS#11 URI stays the choice as it is (zt matches it,
// and resolves it to the token's serial number for the library). The module its
// module-path or module-name names, if any.
std::optional<std::string> ApplyTokenOption(const ParsedArguments& arguments) {
  const auto token = arguments.Value("token");
  if (!token) return std::nullopt;
  if (token->empty()) throw UsageError(TrFormat("option '--%s' needs a non-empty value", "token"));
  std::optional<std::string> uriModule;
  if (IsPkcs11Uri(*token)) {
    const Pkcs11Uri uri = ParsePkcs11Uri(*token, "--token");
    if (!uri.NamesAToken()) throw UsageError(Tr("--token: the PKCS#11 URI names no token (token=, serial=, ...)"));
    uriModule = uri.modulePath ? uri.modulePath : uri.moduleName;
  }
  setenv("ZTCORE_TOKEN", token->c_str(), 1);
  return uriModule;
}

}  // namespace

void ApplyModuleOption(const ParsedArguments& arguments) {
  // zt makes keys and certificates with PKCS#11's standard templates (certificates that
  // other PKCS#11 tools can show and find), unless --templates or ZTCORE_TEMPLATES says
  // otherwise; the library's own default stays as it is.
  if (const auto templates = arguments.Value("templates")) {
    if (*templates != "auto" && *templates != "specified" && *templates != "standard") {
      throw UsageError(TrFormat("--templates: '%s' is not one of standard, specified, auto", templates->c_str()));
    }
    setenv("ZTCORE_TEMPLATES", templates->c_str(), 1);
  } else {
    setenv("ZTCORE_TEMPLATES", "standard", 0);
  }
  const std::optional<std::string> uriModule = ApplyTokenOption(arguments);
  auto module = arguments.Value("module");
  if (module && IsPkcs11Uri(*module)) {
    const Pkcs11Uri uri = ParsePkcs11Uri(*module, "--module");
    if (!uri.modulePath && !uri.moduleName) {
      throw UsageError(Tr("--module: the PKCS#11 URI names no module (module-path= or module-name=)"));
    }
    if (uri.NamesAToken() && !arguments.Has("token")) setenv("ZTCORE_TOKEN", module->c_str(), 1);
    module = uri.modulePath ? uri.modulePath : uri.moduleName;
  } else if (!module) {
    module = uriModule;
  }
  if (!module) return;
  if (module->empty()) throw UsageError(TrFormat("option '--%s' needs a non-empty value", "module"));
  if (module->find('/') != std::string::npos && access(module->c_str(), R_OK) != 0) {
    throw UsageError(TrFormat("--module: no readable module at %s", module->c_str()));
  }
  setenv("ZTCORE_MODULE", module->c_str(), 1);
}

void StartLibrary(const ParsedArguments& arguments) {
  ApplyModuleOption(arguments);
  const auto pin = ReadPin(UserPinSource(arguments, PromptTokenLabel(arguments)));
  NotePinUse(PinRole::kUser, !pin);
  ResolveTokenChoice(arguments);
  InitWith(arguments, pin ? &*pin : nullptr);
}

void StartLibrary(const ParsedArguments& arguments, const SecretText& pin) {
  ApplyModuleOption(arguments);
  ResolveTokenChoice(arguments);
  InitWith(arguments, &pin);
}

void CheckExport(int32_t result, const std::string& file) {
  if (result == 1) return;
  const uint32_t code = GetErrorCode();
  throw CodeFailure(code, FileDetail(code, file));
}

}  // namespace zt::tool
