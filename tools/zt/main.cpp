// zt: the command-line tool over the ztcore exports. Parses the leading options and
// the subcommand family, runs it, and turns its failures into messages and exit statuses.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "error_names.h"
#include "help_text.h"
#include "pin_attempts.h"
#include "printable_text.h"
#include "subcommands.h"
#include "tool_errors.h"
#include "utf_text.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

// The common options with a value that may stand before the subcommand.
bool TakesValue(const std::string& option) {
  return option == "--module" || option == "--pin-file" || option == "--templates" || option == "--token";
}

int Run(const std::vector<std::string>& arguments) {
  std::vector<std::string> leading;  // common options given before the subcommand
  std::size_t next = 0;
  while (next < arguments.size() && arguments[next].size() > 1 && arguments[next][0] == '-') {
    const std::string& option = arguments[next];
    if (option == "--help" || option == "-h") return PrintHelp("");
    if (option == "--version") {
      std::printf("zt %s\n", ZT_VERSION);
      return kExitSuccess;
    }
    const std::string name = option.substr(0, option.find('='));
    if (!TakesValue(name)) throw UsageError("unknown option '" + option + "' (see zt --help)");
    leading.push_back(option);
    if (name == option) {
      if (++next == arguments.size()) throw UsageError("option '" + option + "' needs a value");
      leading.push_back(arguments[next]);
    }
    ++next;
  }
  if (next == arguments.size()) throw UsageError("missing subcommand (see zt --help)");
  const Subcommand* subcommand = FindSubcommand(arguments[next]);
  if (subcommand == nullptr) throw UsageError("unknown subcommand '" + arguments[next] + "' (see zt --help)");

  // The leading options join the subcommand's own, right after its action word if it has one.
  std::vector<std::string> rest(arguments.begin() + static_cast<std::ptrdiff_t>(next) + 1, arguments.end());
  const bool afterAction = subcommand->hasActions && !rest.empty() && !rest[0].starts_with('-');
  rest.insert(rest.begin() + (afterAction ? 1 : 0), leading.begin(), leading.end());
  return subcommand->run(rest);
}

}  // namespace
}  // namespace zt::tool

int main(int argc, char** argv) {
  using namespace zt::tool;
  // Standard output carries only results, and standard error zt's one line per failure:
  // the library's log line goes to the log file alone. Messages name files, containers
  // and values that may hold control characters: they are printed escaped.
  setenv("ZTCORE_LOG_OUTPUT", "none", 1);
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "zt: %s\n", PrintableText(error.what()).c_str());
    return kExitUsage;
  } catch (const CodeFailure& failure) {
    std::fflush(stdout);
    const std::string detail = failure.Detail().empty() ? PinFailureDetail(failure.Code()) : failure.Detail();
    const std::string text =
        FailureText(failure.Code(), Utf16ToUtf8(GetErrorDescription(failure.Code())), RussianMessages(), detail);
    std::fprintf(stderr, "zt: %s\n", PrintableText(text).c_str());
    return kExitFailure;
  } catch (const ToolFailure& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "zt: %s\n", PrintableText(failure.what()).c_str());
    return kExitFailure;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "zt: out of memory\n");
    return kExitFailure;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zt: %s\n", PrintableText(error.what()).c_str());
    return kExitFailure;
  }
}
