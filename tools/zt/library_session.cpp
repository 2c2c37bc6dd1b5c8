// Starting the library for a subcommand.
#include "library_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "admin_module.h"
#include "admin_session.h"
#include "loader/module_functions.h"
#include "pin_input.h"
#include "tool_errors.h"
#include "utf_text.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

// Init answers LIBR_NOT_INITIALIZED both for a module it cannot bind and for a refused
// C_Initialize; the shared loader, asked the library's question, tells which and why.
void ReportModuleProblem(const ParsedArguments& arguments) {
  const std::string problem = loader::ModuleBindingProblem(AdminModulePath(arguments));
  if (!problem.empty()) std::fprintf(stderr, "zt: %s\n", problem.c_str());
}

// Init with the PIN (null: the library's default), explaining a module that did not load.
void InitWith(const ParsedArguments& arguments, const SecretText* pin) {
  std::u16string widePin;
  if (pin != nullptr) widePin = Utf8ToUtf16OrUsageError(pin->Text(), "the user PIN");
  const int32_t result = Init(pin != nullptr ? widePin.c_str() : nullptr);
  WipeText(widePin);
  if (result != 1 && GetErrorCode() == LIBR_NOT_INITIALIZED) ReportModuleProblem(arguments);
  CheckExport(result);
}

}  // namespace

void ApplyModuleOption(const ParsedArguments& arguments) {
  if (const auto token = arguments.Value("token")) {
    if (token->empty()) throw UsageError("option '--token' needs a non-empty value");
    setenv("ZTCORE_TOKEN", token->c_str(), 1);
  }
  const auto module = arguments.Value("module");
  if (!module) return;
  if (module->empty()) throw UsageError("option '--module' needs a non-empty value");
  if (module->find('/') != std::string::npos && access(module->c_str(), R_OK) != 0) {
    throw UsageError("--module: no readable module at " + *module);
  }
  setenv("ZTCORE_MODULE", module->c_str(), 1);
}

void StartLibrary(const ParsedArguments& arguments) {
  ApplyModuleOption(arguments);
  const auto pin = ReadPin(UserPinSource(arguments, PromptTokenLabel(arguments)));
  InitWith(arguments, pin ? &*pin : nullptr);
}

void StartLibrary(const ParsedArguments& arguments, const SecretText& pin) {
  ApplyModuleOption(arguments);
  InitWith(arguments, &pin);
}

void CheckExport(int32_t result) {
  if (result != 1) throw CodeFailure(GetErrorCode());
}

}  // namespace zt::tool
