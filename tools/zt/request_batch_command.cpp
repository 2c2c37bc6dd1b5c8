// zt request batch FILE.csv --out-dir DIR: one container and one PKCS#10 request
// (DIR/<container>.csr) per row. The header row names the fields as a --fields file does,
// plus "kind" and "container". A failed row is recorded and the next one goes on; the
// library removes the key pair of a failed request, so a failed row leaves no container
// it made. A row whose container and request both exist is skipped, so that a run can be
// repeated after an interruption; a container left without its request gets one made
// for it. Each request is put in place only when complete, never through a link
// (export_output.h).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "admin_session.h"
#include "batch_commands.h"
#include "batch_summary.h"
#include "byte_files.h"
#include "csv_table.h"
#include "cycle_commands.h"
#include "export_output.h"
#include "folder_lock.h"
#include "help_text.h"
#include "identifier_checks.h"
#include "library_session.h"
#include "output_files.h"
#include "request_fields.h"
#include "request_reading.h"
#include "request_record.h"
#include "suggestions.h"
#include "token_containers.h"
#include "tool_errors.h"
#include "translation.h"
#include "utf_text.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct BatchRow {
  int line;
  std::string kind;
  std::string container;
  std::string token;  // the "token" column: a label, serial number or PKCS#11 URI; "" for the usual one
  std::map<std::string, std::string> fields;
};

// The rows with their header names; UsageError for an unknown column, a repeated one, a
// missing kind or container column, or a row with more fields than the header.
std::vector<BatchRow> ReadBatch(const std::string& path) {
  const std::vector<CsvRow> rows = ReadCsv(path);
  if (rows.empty()) throw UsageError(TrFormat("%s: no header row", path.c_str()));
  std::vector<std::string> header = rows.front().fields;
  std::vector<std::string_view> known = FieldNames();
  known.insert(known.end(), {"kind", "container", "token"});
  std::set<std::string> seen;
  for (std::string& name : header) {
    name = Trimmed(name);
    if (name != "kind" && name != "container" && name != "token" && FindRequestField(name) == nullptr) {
      throw UsageError(TrFormat("%s: unknown column '%s'", path.c_str(), name.c_str()) + DidYouMean(name, known));
    }
    if (!seen.insert(name).second) {
      throw UsageError(TrFormat("%s: column '%s' given twice", path.c_str(), name.c_str()));
    }
  }
  if (!seen.contains("kind") || !seen.contains("container")) {
    throw UsageError(TrFormat("%s: the header needs the columns kind and container", path.c_str()));
  }
  std::vector<BatchRow> batch;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    if (row.fields.size() > header.size()) {
      throw UsageError(
          TrFormat("%s line %zu: more fields than the header names", path.c_str(), static_cast<std::size_t>(row.line)));
    }
    BatchRow entry{row.line, "", "", "", {}};
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
      const std::string value = Trimmed(row.fields[i]);
      if (header[i] == "kind") {
        entry.kind = CanonicalKindName(value);
      } else if (header[i] == "container") {
        entry.container = value;
      } else if (header[i] == "token") {
        entry.token = value;
      } else if (!value.empty()) {
        entry.fields[header[i]] = value;
      }
    }
    NormaliseFieldValues(entry.fields);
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
    RequestRecord record(*kind, Utf8ToUtf16OrUsageError(row.container, Tr("the container name")));
    for (const auto& [name, value] : row.fields) {
      record.Set(*FindRequestField(name), Utf8ToUtf16OrUsageError(value, TrFormat("the value of '%s'", name.c_str())));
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
            throw ToolFailure(TrFormat("cannot check the request: %s", failure.what()));
          }
          return findings.empty();
        });
    if (result != 1) return {BatchSummary::CodeOutcome(GetErrorCode()), true};
    if (!findings.empty()) return {BatchSummary::FindingsOutcome(findings), true};
    return {exists ? "done (request for the existing container)" : "done", false};
  } catch (const UsageError& error) {
    return {std::string("invalid: ") + error.what(), true};
  } catch (const ToolFailure& failure) {
    return {failure.what(), true};
  }
}

// The fields a corrected row most likely changed, that every kind puts in the subject.
constexpr std::array<std::string_view, 9> kComparedFields = {
    "common-name", "email", "given-name", "inn", "ogrn", "ogrnip", "organization", "snils", "surname"};

// The row's fields whose values the existing request's subject does not carry; none when
// the request cannot be read (the row is then taken as done).
std::vector<std::string> FieldsThatDiffer(const BatchRow& row, const std::filesystem::path& request) {
  std::vector<std::string> differing;
  try {
    const auto contents = ReadRequest(ReadWholeFile(request.string(), "the request"));
    if (!contents) return differing;
    std::set<std::string> values;
    for (const NameAttribute& attribute : contents->subject) values.insert(attribute.value);
    for (const auto& [field, value] : row.fields) {
      if (std::ranges::find(kComparedFields, field) != kComparedFields.end() && !values.contains(value)) {
        differing.push_back(field);
      }
    }
  } catch (const std::exception&) {
    differing.clear();
  }
  return differing;
}

// The names given to --redo, comma-separated.
std::set<std::string> RedoNames(const ParsedArguments& parsed) {
  std::set<std::string> names;
  std::string list = parsed.Value("redo").value_or("");
  for (std::size_t start = 0; start < list.size();) {
    const auto comma = list.find(',', start);
    const std::string name =
        Trimmed(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!name.empty()) names.insert(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

// A token column and --token cannot both choose, and --redo names containers of rows.
void CheckRowChoices(const ParsedArguments& parsed, const std::vector<BatchRow>& rows,
                     const std::set<std::string>& redo) {
  if (parsed.Has("token") && std::ranges::any_of(rows, [](const BatchRow& row) { return !row.token.empty(); })) {
    throw UsageError(Tr("the rows name their tokens: --token cannot choose one as well"));
  }
  for (const std::string& name : redo) {
    if (std::ranges::find(rows, name, &BatchRow::container) == rows.end()) {
      throw UsageError(TrFormat("--redo: no row names the container '%s'", name.c_str()));
    }
  }
}

// The token the library is to use: "" leaves the choice as usual.
void ChooseToken(const std::string& token) {
  if (token.empty()) {
    unsetenv("ZTCORE_TOKEN");
  } else {
    setenv("ZTCORE_TOKEN", token.c_str(), 1);
  }
}

// The summary of a row whose container and request exist: skipped, or not remade when the
// row differs from the request.
std::pair<std::string, bool> ExistingRowOutcome(const BatchRow& row, const std::filesystem::path& request) {
  const std::vector<std::string> differing = FieldsThatDiffer(row, request);
  if (differing.empty()) return {"skipped (the container and its request exist)", false};
  std::string fields;
  for (const auto& field : differing) fields += (fields.empty() ? "" : ", ") + field;
  return {"not remade: the row differs from the existing request (" + fields + "); --redo " + row.container +
              " makes the request again for the container's key",
          true};
}

}  // namespace

int RequestBatchCommand(Arguments arguments) {
  const ParsedArguments parsed(arguments, {{"out-dir", true}, {"no-check", false}, {"redo", true}});
  if (parsed.Has("help")) return PrintHelp("request batch");
  parsed.ExpectPositional(1, "zt request batch FILE.csv --out-dir DIR");
  const std::filesystem::path directory = parsed.Required("out-dir");
  const std::vector<BatchRow> rows = ReadBatch(parsed.Positional()[0]);
  const std::set<std::string> redo = RedoNames(parsed);
  CheckRowChoices(parsed, rows, redo);
  const std::string summaryPath = BatchSummary::PathInOutputFolder(directory);
  // Two runs on one folder would each make requests and remove each other's: one at a time.
  const FolderLock lock(directory.string());

  // The PIN is read once, for the look at the token and for the library.
  ApplyModuleOption(parsed);
  const SecretText pin = UserPin(parsed, PromptTokenLabel(parsed));
  // A row's token column chooses its token; the library starts again when the token
  // changes from the row before. The container names stay one set: each names a file.
  const char* configured = std::getenv("ZTCORE_TOKEN");
  const std::string usualToken = configured != nullptr ? configured : "";
  std::map<std::string, std::set<std::string>> existingByToken;
  std::optional<std::string> started;
  BatchSummary summary(summaryPath, rows.size());
  std::set<std::string> thisRun;
  for (const BatchRow& row : rows) {
    const std::string item = "line " + std::to_string(row.line) + " " + row.container;
    summary.Progress(item);
    if (!thisRun.insert(row.container).second) {
      summary.Record(item, "invalid: the container is named on an earlier row", true);
      continue;
    }
    if (started != row.token) {
      ChooseToken(row.token.empty() ? usualToken : row.token);
      try {
        if (!existingByToken.contains(row.token)) existingByToken[row.token] = ExistingContainers(parsed, pin);
        StartLibrary(parsed, pin);
        started = row.token;
      } catch (const CodeFailure& failure) {
        if (row.token.empty()) throw;
        started.reset();
        summary.Record(item, "token " + row.token + ": " + BatchSummary::CodeOutcome(failure.Code()), true);
        continue;
      }
    }
    const bool exists = existingByToken[row.token].contains(row.container);
    std::error_code ignored;
    const std::filesystem::path request = directory / (row.container + ".csr");
    if (exists && !redo.contains(row.container) &&
        std::filesystem::is_regular_file(std::filesystem::symlink_status(request, ignored))) {
      const auto [outcome, failed] = ExistingRowOutcome(row, request);
      summary.Record(item, outcome, failed);
      continue;
    }
    const auto [outcome, failed] = MakeRow(row, directory, exists, !parsed.Has("no-check"));
    summary.Record(item, outcome, failed);
  }
  return summary.Failures() == 0 ? kExitSuccess : kExitFailure;
}

}  // namespace zt::tool
