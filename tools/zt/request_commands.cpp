// zt request create: CreateCertificateRequest for a new container, or with --existing
// CreateRequest for one that exists. The fields come from options and a --fields file
// (an option wins over the file for the same field).
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "batch_commands.h"
#include "cycle_commands.h"
#include "export_output.h"
#include "failure_hints.h"
#include "help_text.h"
#include "identifier_checks.h"
#include "key_algorithms.h"
#include "library_session.h"
#include "request_fields.h"
#include "request_record.h"
#include "subcommands.h"
#include "tool_errors.h"
#include "translation.h"
#include "utf_text.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

std::vector<OptionDefinition> RequestOptions() {
  std::vector<OptionDefinition> options = {{"kind", true},      {"container", true}, {"out", true},
                                           {"existing", false}, {"fields", true},    {"no-check", false}};
  for (const auto& field : RequestFields()) options.push_back({field.name, true});
  for (const auto& option : KeyOptions(true)) options.push_back(option);
  return options;
}

int CreateRequestCommand(Arguments arguments) {
  const ParsedArguments parsed(arguments, RequestOptions());
  if (parsed.Has("help")) return PrintHelp("request create");
  parsed.ExpectPositional(0, "zt request create --kind KIND --container NAME --out FILE [fields]");
  const std::string kindName = parsed.Required("kind");
  const auto kind = FindRequestKind(kindName);
  if (!kind) throw UsageError(TrFormat("unknown kind '%s' (organisation, entrepreneur or person)", kindName.c_str()));
  const std::string container = parsed.Required("container");
  const std::string out = parsed.Required("out");

  RequestRecord record(*kind, Utf8ToUtf16OrUsageError(container, Tr("the container name")));
  std::map<std::string, std::string> values;
  if (const auto fieldsFile = parsed.Value("fields")) values = ReadFieldsFile(*fieldsFile);
  for (const auto& field : RequestFields()) {
    if (const auto value = parsed.Value(field.name)) values[std::string(field.name)] = *value;
  }
  NormaliseFieldValues(values);
  CheckRequestFields(kindName, values, !parsed.Has("no-check"), InnHasTwelveDigits(parsed.Value("subject-rules")));
  for (const auto& [name, value] : values) {
    record.Set(*FindRequestField(name), Utf8ToUtf16OrUsageError(value, TrFormat("the value of '%s'", name.c_str())));
  }
  Utf8ToUtf16OrUsageError(out, Tr("the output path"));
  // Before the key pair is made: a request that cannot be written would leave it behind.
  CheckOutputFolder(out, "--out");

  ApplyKeyOptions(parsed);
  StartLibrary(parsed);
  const bool existing = parsed.Has("existing");
  CheckExport(WriteThroughExport(out, [&](const char16_t* path) {
    return existing ? CreateRequest(record.Record(), path) : CreateCertificateRequest(record.Record(), path);
  }));
  if (!parsed.Has("no-check")) FailOnBrokenRules(out, container, RulesInForce(parsed.Value("subject-rules")));
  std::printf("%s\n", out.c_str());
  return kExitSuccess;
}

}  // namespace

int RunRequest(Arguments arguments) {
  const std::string_view action = ActionOf(arguments, "request", {"batch", "check", "create", "renew"});
  if (action.empty()) return PrintHelp("request");
  if (action == "check") return RequestCheckCommand(arguments.subspan(1));
  if (action == "renew") return RequestRenewCommand(arguments.subspan(1));
  return action == "create" ? CreateRequestCommand(arguments.subspan(1)) : RequestBatchCommand(arguments.subspan(1));
}

}  // namespace zt::tool
