// The batch summary.
#include "batch_summary.h"

#include <unistd.h>

#include <cstdio>

#include "error_names.h"
#include "printable_text.h"
#include "tool_errors.h"
#include "translation.h"
#include "utf_text.h"
#include "ztcore.h"

namespace zt::tool {

BatchSummary::BatchSummary(const std::string& path, std::size_t total)
    : file_(path), total_(total), terminal_(isatty(STDERR_FILENO) != 0) {
  // In place at once, and growing a line at a time.
  file_.Publish();
}

BatchSummary::~BatchSummary() {
  if (terminal_) std::fputs("\r\033[K", stderr);
}

void BatchSummary::Progress(const std::string& what) {
  if (!terminal_) return;
  std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", done_ + 1, total_, PrintableText(what).c_str());
  std::fflush(stderr);
}

void BatchSummary::Record(const std::string& item, const std::string& outcome, bool failed) {
  ++done_;
  if (failed) ++failures_;
  if (terminal_) std::fputs("\r\033[K", stderr);
  const std::string line = PrintableText(item) + ": " + PrintableText(outcome) + "\n";
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  file_.Write(line);
}

std::string BatchSummary::CodeOutcome(uint32_t code) {
  return FailureText(code, Utf16ToUtf8(GetErrorDescription(code)), RussianMessages());
}

std::string BatchSummary::FindingsOutcome(const std::vector<RuleFinding>& findings) {
  std::string outcome = "invalid: the request breaks a rule";
  for (const RuleFinding& finding : findings) outcome.append("; ").append(FindingText(finding));
  return outcome;
}

std::string BatchSummary::PathInOutputFolder(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (!std::filesystem::is_directory(directory))
    throw UsageError(TrFormat("--out-dir: cannot make %s", directory.c_str()));
  std::string path = (directory / "summary.txt").string();
  CheckWritableTarget(path);
  return path;
}

}  // namespace zt::tool
