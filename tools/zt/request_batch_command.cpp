// zt request batch FILE.csv --out-dir DIR: one container and one PKCS#10 request
// (DIR/<container>.csr) per row. The header row names the fields as a --fields file does,
// plus "kind" and "container". A failed row is recorded and the next one goes on; the
// library removes the key pair of a failed request, so a failed row leaves no container
// it made. A row whose container and request both exist is skipped, so that a run can be
// repeated after an interruption; a container left without its request gets one made
// for it. Each request is put in place only when complete, never through a link
// (export_output.h).
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>

#include "admin_session.h"
#include "batch_commands.h"
#include "batch_summary.h"
#include "csv_table.h"
#include "cycle_commands.h"
#include "export_output.h"
#include "folder_lock.h"
#include "help_text.h"
#include "identifier_checks.h"
#include "library_session.h"
#include "output_files.h"
#include "request_fields.h"
#include "request_record.h"
#include "token_containers.h"
#include "tool_errors.h"
#include "utf_text.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

struct BatchRow {
  int line;
  std::string kind;
  std::string container;
  std::map<std::string, std::string> fields;
};

// The rows with their header names; UsageError for an unknown column, a repeated one, a
// missing kind or container column, or a row with more fields than the header.
std::vector<BatchRow> ReadBatch(const std::string& path) {
  const std::vector<CsvRow> rows = ReadCsv(path);
  if (rows.empty()) throw UsageError(path + ": no header row");
  const std::vector<std::string>& header = rows.front().fields;
  std::set<std::string> seen;
  for (const std::string& name : header) {
    if (name != "kind" && name != "container" && FindRequestField(name) == nullptr) {
      throw UsageError(std::string(path).append(": unknown column '").append(name).append("'"));
    }
    if (!seen.insert(name).second) {
      throw UsageError(std::string(path).append(": column '").append(name).append("' given twice"));
    }
  }
  if (!seen.contains("kind") || !seen.contains("container")) {
    throw UsageError(path + ": the header needs the columns kind and container");
  }
  std::vector<BatchRow> batch;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    if (row.fields.size() > header.size()) {
      throw UsageError(path + " line " + std::to_string(row.line) + ": more fields than the header names");
    }
    BatchRow entry{row.line, "", "", {}};
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
      if (header[i] == "kind") {
        entry.kind = row.fields[i];
      } else if (header[i] == "container") {
        entry.container = row.fields[i];
      } else if (!row.fields[i].empty()) {
        entry.fields[header[i]] = row.fields[i];
      }
    }
    batch.push_back(std::move(entry));
  }
  return batch;
}

// The names of the containers on the token now, read before the library starts.
std::set<std::string> ExistingContainers(const ParsedArguments& parsed, const SecretText& pin) {
  UserWork work(parsed, &pin);
  std::set<std::string> names;
  for (auto& container : ListContainers(work.Functions(), work.session.Handle())) names.insert(container.name);
  return names;
}

// A container name is also a file name in the output folder.
bool UsableAsFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name.front() != '.';
}

// The first column whose value holds a NUL byte, which would cut it short on its way to
// the library.
std::optional<std::string> ColumnWithNul(const BatchRow& row) {
  const auto holdsNul = [](const std::string& value) { return value.find('\0') != std::string::npos; };
  if (holdsNul(row.kind)) return "kind";
  if (holdsNul(row.container)) return "container";
  for (const auto& [name, value] : row.fields) {
    if (holdsNul(value)) return name;
  }
  return std::nullopt;
}

// One row's request; the outcome for the summary and whether it failed.
std::pair<std::string, bool> MakeRow(const BatchRow& row, const std::filesystem::path& directory, bool exists,
                                     bool checkDigits) {
  if (const auto column = ColumnWithNul(row)) return {"invalid: the value of '" + *column + "' holds a NUL byte", true};
  const auto kind = FindRequestKind(row.kind);
  if (!kind) return {"invalid: unknown kind '" + row.kind + "'", true};
  if (!UsableAsFileName(row.container)) return {"invalid: the container name cannot name a request file", true};
  try {
    CheckRequestFields(row.kind, row.fields, checkDigits, InnHasTwelveDigits(std::nullopt));
    RequestRecord record(*kind, Utf8ToUtf16OrUsageError(row.container, "the container name"));
    for (const auto& [name, value] : row.fields) {
      record.Set(*FindRequestField(name), Utf8ToUtf16OrUsageError(value, "the value of '" + name + "'"));
    }
    // A request that breaks a rule is not kept: the next run makes it again for the
    // container, once the row is mended.
    std::vector<RuleFinding> findings;
    const std::string request = (directory / (row.container + ".csr")).string();
    const int32_t result = WriteThroughExport(
        request,
        [&](const char16_t* path) {
          return exists ? CreateRequest(record.Record(), path) : CreateCertificateRequest(record.Record(), path);
        },
        [&](const std::string& written) {
          if (!checkDigits) return true;
          try {
            findings = CheckWrittenRequest(written, RulesInForce(std::nullopt));
          } catch (const ToolFailure& failure) {
            throw ToolFailure(std::string("cannot check the request: ") + failure.what());
          }
          return findings.empty();
        });
    if (result != 1) return {BatchSummary::CodeOutcome(GetErrorCode()), true};
    if (!findings.empty()) {
      std::string outcome = "invalid: the request breaks a rule";
      for (const RuleFinding& finding : findings) outcome.append("; ").append(FindingText(finding));
      return {outcome, true};
    }
    return {exists ? "done (request for the existing container)" : "done", false};
  } catch (const UsageError& error) {
    return {std::string("invalid: ") + error.what(), true};
  } catch (const ToolFailure& failure) {
    return {failure.what(), true};
  }
}

}  // namespace

int RequestBatchCommand(Arguments arguments) {
  const ParsedArguments parsed(arguments, {{"out-dir", true}, {"no-check", false}});
  if (parsed.Has("help")) return PrintHelp("request batch");
  parsed.ExpectPositional(1, "zt request batch FILE.csv --out-dir DIR");
  const std::filesystem::path directory = parsed.Required("out-dir");
  const std::vector<BatchRow> rows = ReadBatch(parsed.Positional()[0]);
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (!std::filesystem::is_directory(directory)) throw UsageError("--out-dir: cannot make " + directory.string());
  const std::string summaryPath = (directory / "summary.txt").string();
  CheckWritableTarget(summaryPath);
  // Two runs on one folder would each make requests and remove each other's: one at a time.
  const FolderLock lock(directory.string());

  // The PIN is read once, for the look at the token and for the library.
  ApplyModuleOption(parsed);
  const SecretText pin = UserPin(parsed, PromptTokenLabel(parsed));
  const std::set<std::string> existing = ExistingContainers(parsed, pin);
  StartLibrary(parsed, pin);
  BatchSummary summary(summaryPath, rows.size());
  std::set<std::string> thisRun;
  for (const BatchRow& row : rows) {
    const std::string item = "line " + std::to_string(row.line) + " " + row.container;
    summary.Progress(item);
    if (!thisRun.insert(row.container).second) {
      summary.Record(item, "invalid: the container is named on an earlier row", true);
      continue;
    }
    const bool exists = existing.contains(row.container);
    std::error_code ignored;
    const auto request = std::filesystem::symlink_status(directory / (row.container + ".csr"), ignored);
    if (exists && std::filesystem::is_regular_file(request)) {
      summary.Record(item, "skipped (the container and its request exist)", false);
      continue;
    }
    const auto [outcome, failed] = MakeRow(row, directory, exists, !parsed.Has("no-check"));
    summary.Record(item, outcome, failed);
  }
  return summary.Failures() == 0 ? kExitSuccess : kExitFailure;
}

}  // namespace zt::tool
