// The subcommand families of zt. Each takes the arguments after its family word (its
// action first, where it has actions) and returns the exit status; failures leave by
// the exceptions of tool_errors.h.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zt::tool {

using Arguments = std::span<const std::string>;

int RunToken(Arguments arguments);
int RunContainer(Arguments arguments);
int RunRequest(Arguments arguments);
int RunCertificate(Arguments arguments);
int RunDump(Arguments arguments);
int RunError(Arguments arguments);
int RunPin(Arguments arguments);
int RunReport(Arguments arguments);

struct Subcommand {
  std::string_view family;
  bool hasActions;  // "token init", "token list"... rather than just "dump"
  int (*run)(Arguments);
};

// Sorted by family name.
std::span<const Subcommand> Subcommands();
const Subcommand* FindSubcommand(std::string_view family);

// The action word of a family with actions: the first argument; a UsageError naming the
// family when it is missing or not one of the actions. "--help" as the first argument
// gives an empty action.
std::string_view ActionOf(Arguments arguments, std::string_view family,
                          std::initializer_list<std::string_view> actions);

}  // namespace zt::tool
