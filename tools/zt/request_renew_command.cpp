// zt request renew NAME [--container NEW] [--out FILE]: a new container and a request
// with the subject of NAME's certificate, under the key algorithm and subject rules in
// force; NAME and its certificate stay as they are. With --batch, every container whose
// certificate expires within --within DAYS (default 30) is renewed, each request into
// --out-dir (default the current folder) as NEW.csr, with a summary as request batch
// writes it; a repeated run skips what is done.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

#include "admin_session.h"
#include "batch_summary.h"
#include "certificate_facts.h"
#include "certificate_text.h"
#include "cycle_commands.h"
#include "export_output.h"
#include "failure_hints.h"
#include "folder_lock.h"
#include "help_text.h"
#include "identifier_checks.h"
#include "key_algorithms.h"
#include "library_session.h"
#include "output_files.h"
#include "request_fields.h"
#include "request_record.h"
#include "subject_renewal.h"
#include "token_containers.h"
#include "tool_errors.h"
#include "translation.h"
#include "utf_text.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

int ThisYear() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  return parts.tm_year + 1900;
}

// The record of the renewal's request; a UsageError when its fields fail zt's checks.
struct RenewalRequest {
  Renewal renewal;
  std::unique_ptr<RequestRecord> record;
};

RenewalRequest PrepareRequest(const std::string& certificateDer, const std::string& newName,
                              const ParsedArguments& parsed) {
  const SubjectRules rules = RulesInForce(parsed.Value("subject-rules"));
  RenewalRequest request{RenewalOf(certificateDer, rules), nullptr};
  CheckRequestFields(request.renewal.kind, request.renewal.fields, !parsed.Has("no-check"),
                     InnHasTwelveDigits(parsed.Value("subject-rules")));
  request.record = std::make_unique<RequestRecord>(*FindRequestKind(request.renewal.kind),
                                                   Utf8ToUtf16OrUsageError(newName, Tr("the new container name")));
  for (const auto& [name, value] : request.renewal.fields) {
    request.record->Set(*FindRequestField(name),
                        Utf8ToUtf16OrUsageError(value, TrFormat("the value of '%s'", name.c_str())));
  }
  return request;
}

std::vector<TokenContainer> ContainersOnToken(const ParsedArguments& parsed, const SecretText& pin) {
  UserWork work(parsed, &pin);
  return ListContainers(work.Functions(), work.session.Handle());
}

int RenewOne(const ParsedArguments& parsed) {
  parsed.ExpectPositional(1, "zt request renew NAME [--container NEW] [--out FILE]");
  const std::string& name = parsed.Positional()[0];
  const std::string newName = parsed.Value("container").value_or(RenewedContainerName(name, ThisYear()));
  if (newName.empty()) throw UsageError(TrFormat("option '--%s' needs a non-empty value", "container"));
  if (newName == name)
    throw UsageError(TrFormat("the new container must have a name of its own, not %s", name.c_str()));
  const std::string out = parsed.Value("out").value_or(newName + ".csr");
  Utf8ToUtf16OrUsageError(out, Tr("the output path"));
  CheckOutputFolder(out, "--out");
  ApplyKeyOptions(parsed);
  ApplyModuleOption(parsed);
  // The PIN is read once: PKCS#11 reads the old certificate, the library makes the request.
  const SecretText pin = UserPin(parsed, PromptTokenLabel(parsed));
  std::optional<std::string> certificate;
  bool found = false;
  for (const TokenContainer& container : ContainersOnToken(parsed, pin)) {
    if (container.name != name) continue;
    found = true;
    certificate = container.certificate;
  }
  if (!found) throw CodeFailure(LIBR_CONTAINER_NOT_FOUND);
  if (!certificate) throw ToolFailure(TrFormat("container %s holds no certificate to renew", name.c_str()));
  const RenewalRequest request = PrepareRequest(*certificate, newName, parsed);
  StartLibrary(parsed, pin);
  CheckExport(WriteThroughExport(
      out, [&](const char16_t* path) { return CreateCertificateRequest(request.record->Record(), path); }));
  if (!parsed.Has("no-check")) FailOnBrokenRules(out, newName, RulesInForce(parsed.Value("subject-rules")));
  std::printf("%s\n%s\n", newName.c_str(), out.c_str());
  return kExitSuccess;
}

// One container's renewal in a batch: the outcome for the summary and whether it failed.
std::pair<std::string, bool> RenewRow(const TokenContainer& container, const std::string& newName,
                                      const std::filesystem::path& directory, bool exists,
                                      const ParsedArguments& parsed) {
  const std::filesystem::path final = directory / (newName + ".csr");
  try {
    const RenewalRequest request = PrepareRequest(*container.certificate, newName, parsed);
    // A request that breaks a rule is not put in place.
    std::vector<RuleFinding> findings;
    const int32_t result = WriteThroughExport(
        final.string(),
        [&](const char16_t* path) {
          return exists ? CreateRequest(request.record->Record(), path)
                        : CreateCertificateRequest(request.record->Record(), path);
        },
        [&](const std::string& written) {
          if (parsed.Has("no-check")) return true;
          findings = CheckWrittenRequest(written, RulesInForce(parsed.Value("subject-rules")));
          return findings.empty();
        });
    if (result != 1) return {BatchSummary::CodeOutcome(GetErrorCode()), true};
    if (!findings.empty()) return {BatchSummary::FindingsOutcome(findings), true};
    return {"done: " + newName + " (" + final.string() + ")", false};
  } catch (const UsageError& error) {
    return {std::string("invalid: ") + error.what(), true};
  } catch (const ToolFailure& failure) {
    return {std::string("invalid: ") + failure.what(), true};
  }
}

int RenewBatch(const ParsedArguments& parsed) {
  parsed.ExpectPositional(0, "zt request renew --batch [--within DAYS] [--out-dir DIR]");
  if (parsed.Has("container") || parsed.Has("out")) {
    throw UsageError(
        Tr("--batch names each new container and request itself; it takes --out-dir, not --container or --out"));
  }
  int64_t days = 30;
  if (const auto within = parsed.Value("within")) days = DaysOfOption("within", *within);
  const std::filesystem::path directory = parsed.Value("out-dir").value_or(".");
  const std::string summaryPath = BatchSummary::PathInOutputFolder(directory);
  // Two runs on one folder would make each other's renewals: one at a time.
  const FolderLock lock(directory.string());
  ApplyKeyOptions(parsed);
  ApplyModuleOption(parsed);
  const SecretText pin = UserPin(parsed, PromptTokenLabel(parsed));
  const std::vector<TokenContainer> containers = ContainersOnToken(parsed, pin);
  std::set<std::string> names;
  for (const TokenContainer& container : containers) names.insert(container.name);
  const std::time_t now = std::time(nullptr);
  const int year = ThisYear();
  std::vector<const TokenContainer*> expiring;
  for (const TokenContainer& container : containers) {
    if (!container.certificate) continue;
    const X509Pointer certificate = ParseCertificate(*container.certificate);
    const auto left = certificate ? SecondsUntilNotAfter(certificate.get(), now) : std::nullopt;
    if (left && *left <= days * kSecondsPerDay) expiring.push_back(&container);
  }
  StartLibrary(parsed, pin);
  BatchSummary summary(summaryPath, expiring.size());
  for (const TokenContainer* container : expiring) {
    const std::string newName = RenewedContainerName(container->name, year);
    const std::string item = container->name;
    summary.Progress(item);
    if (newName == container->name || !UsableAsFileName(newName)) {
      summary.Record(item, "invalid: the container's name cannot name its renewal's request file", true);
      continue;
    }
    const bool exists = names.contains(newName);
    std::error_code ignored;
    const auto request = std::filesystem::symlink_status(directory / (newName + ".csr"), ignored);
    if (exists && std::filesystem::is_regular_file(request)) {
      summary.Record(item, "skipped (" + newName + " and its request exist)", false);
      continue;
    }
    const auto [outcome, failed] = RenewRow(*container, newName, directory, exists, parsed);
    summary.Record(item, outcome, failed);
  }
  return summary.Failures() == 0 ? kExitSuccess : kExitFailure;
}

}  // namespace

int RequestRenewCommand(Arguments arguments) {
  std::vector<OptionDefinition> options = {{"container", true}, {"out", true},     {"batch", false},
                                           {"within", true},    {"out-dir", true}, {"no-check", false}};
  for (const auto& option : KeyOptions(true)) options.push_back(option);
  const ParsedArguments parsed(arguments, options);
  if (parsed.Has("help")) return PrintHelp("request renew");
  if (!parsed.Has("batch") && (parsed.Has("within") || parsed.Has("out-dir"))) {
    throw UsageError(Tr("--within and --out-dir go with --batch"));
  }
  return parsed.Has("batch") ? RenewBatch(parsed) : RenewOne(parsed);
}

}  // namespace zt::tool
