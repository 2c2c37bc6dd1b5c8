// zt error CODE: GetErrorDescription, without starting the library.
#include <cstdio>
#include <optional>
#include <string>

#include "command_line.h"
#include "error_names.h"
#include "help_text.h"
#include "number_text.h"
#include "subcommands.h"
#include "tool_errors.h"
#include "translation.h"
#include "utf_text.h"
#include "ztcore.h"

namespace zt::tool {

int RunError(Arguments arguments) {
  const ParsedArguments parsed(arguments, {});
  if (parsed.Has("help")) return PrintHelp("error");
  parsed.ExpectPositional(1, "zt error CODE");
  const std::optional<uint32_t> code = ParseCode(parsed.Positional()[0]);
  if (!code)
    throw UsageError(
        TrFormat("'%s' is not an error code (decimal, or hexadecimal with 0x)", parsed.Positional()[0].c_str()));
  // A code without a name has no description of its own: the library would answer with
  // its general one.
  if (FindErrorName(*code) == nullptr)
    throw ToolFailure(TrFormat("%s is not a known error code", parsed.Positional()[0].c_str()));
  const std::string text = FailureText(*code, Utf16ToUtf8(GetErrorDescription(*code)), RussianMessages());
  std::printf("%s\n", text.substr(text.find(' ') + 1).c_str());
  return kExitSuccess;
}

}  // namespace zt::tool
