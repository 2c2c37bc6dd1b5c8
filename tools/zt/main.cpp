// zt: the command-line tool over the ztcore exports. Parses the leading options and
// the subcommand family, runs it, and turns its failures into messages and exit statuses.
#include <p11-kit/pkcs11.h>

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
#include "translation.h"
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
    if (!TakesValue(name)) throw UsageError(TrFormat("unknown option '%s' (see zt --help)", option.c_str()));
    leading.push_back(option);
    if (name == option) {
      if (++next == arguments.size()) throw UsageError(TrFormat("option '%s' needs a value", option.c_str()));
      leading.push_back(arguments[next]);
    }
    ++next;
  }
  if (next == arguments.size()) throw UsageError(Tr("missing subcommand (see zt --help)"));
  const Subcommand* subcommand = FindSubcommand(arguments[next]);
  if (subcommand == nullptr) {
    throw UsageError(TrFormat("unknown subcommand '%s' (see zt --help)", arguments[next].c_str()));
  }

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
  StartTranslation();
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "zt: %s\n", PrintableText(error.what()).c_str());
    return kExitUsage;
  } catch (const CodeFailure& failure) {
    std::fflush(stdout);
    std::string detail = failure.Detail().empty() ? PinFailureDetail(failure.Code()) : failure.Detail();
    // The English sentence of a locked PIN carries the way out; in Russian it comes alone.
    if (detail.empty() && failure.Code() == CKR_PIN_LOCKED && RussianMessages()) {
      detail = Tr("The security officer can set a new PIN: zt pin unblock.");
    }
    const std::string text = FailureText(failure.Code(), Utf16ToUtf8(GetErrorDescription(failure.Code())),
                                         RussianMessages(), detail, failure.Function());
    std::fprintf(stderr, "zt: %s\n", PrintableText(text).c_str());
    return kExitFailure;
  } catch (const ToolFailure& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "zt: %s\n", PrintableText(failure.what()).c_str());
    return kExitFailure;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "zt: %s\n", Tr("out of memory"));
    return kExitFailure;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zt: %s\n", PrintableText(error.what()).c_str());
    return kExitFailure;
  }
}
