// The batch summary.
#include "batch_summary.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "error_names.h"
#include "tool_errors.h"
#include "utf_text.h"
#include "ztcore.h"

namespace zt::tool {

BatchSummary::BatchSummary(const std::string& path, std::size_t total)
    : total_(total), terminal_(isatty(STDERR_FILENO) != 0) {
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) throw ToolFailure("cannot write " + path + ": " + std::strerror(errno));
}

BatchSummary::~BatchSummary() {
  if (terminal_) std::fputs("\r\033[K", stderr);
  std::fclose(file_);
}

void BatchSummary::Progress(const std::string& what) {
  if (!terminal_) return;
  std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", done_ + 1, total_, what.c_str());
  std::fflush(stderr);
}

void BatchSummary::Record(const std::string& item, const std::string& outcome, bool failed) {
  ++done_;
  if (failed) ++failures_;
  if (terminal_) std::fputs("\r\033[K", stderr);
  std::fprintf(file_, "%s: %s\n", item.c_str(), outcome.c_str());
  std::fflush(file_);
  std::printf("%s: %s\n", item.c_str(), outcome.c_str());
  std::fflush(stdout);
}

std::string BatchSummary::CodeOutcome(uint32_t code) {
  return FailureText(code, Utf16ToUtf8(GetErrorDescription(code)), RussianMessages());
}

}  // namespace zt::tool
