// The table of subcommand families and the choice of a family's action.
#include "subcommands.h"

#include <algorithm>
#include <array>
#include <functional>

#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

constexpr std::array kSubcommands = {
    Subcommand{"cert", true, RunCertificate}, Subcommand{"container", true, RunContainer},
    Subcommand{"dump", false, RunDump},       Subcommand{"error", false, RunError},
    Subcommand{"pin", true, RunPin},          Subcommand{"report", false, RunReport},
    Subcommand{"request", true, RunRequest},  Subcommand{"token", true, RunToken},
};

}  // namespace

std::span<const Subcommand> Subcommands() { return kSubcommands; }

const Subcommand* FindSubcommand(std::string_view family) {
  const std::span<const Subcommand> subcommands = kSubcommands;
  const auto found = std::ranges::lower_bound(subcommands, family, std::ranges::less{}, &Subcommand::family);
  return found != subcommands.end() && found->family == family ? &*found : nullptr;
}

std::string_view ActionOf(Arguments arguments, std::string_view family,
                          std::initializer_list<std::string_view> actions) {
  std::string choices;
  for (const auto action : actions) {
    if (!choices.empty()) choices += '|';
    choices += action;
  }
  if (arguments.empty()) {
    throw UsageError(TrFormat("missing subcommand after '%s'; usage: zt %s %s", std::string(family).c_str(),
                              std::string(family).c_str(), choices.c_str()));
  }
  if (arguments[0] == "--help" || arguments[0] == "-h") return {};
  for (const auto action : actions) {
    if (arguments[0] == action) return action;
  }
  throw UsageError(TrFormat("unknown subcommand '%s %s'; usage: zt %s %s", std::string(family).c_str(),
                            arguments[0].c_str(), std::string(family).c_str(), choices.c_str()));
}

}  // namespace zt::tool
