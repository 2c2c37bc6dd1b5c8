// The summary of a batch: one line per row or file, written to a file in the output
// folder as each one ends (so that an interrupted run leaves the lines of the rows it
// finished) and printed on standard output; progress on standard error when it is a
// terminal. The summary file is made as every file zt writes (output_files.h); names
// and texts in the lines are printed escaped (printable_text.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "output_files.h"
#include "subject_rules.h"

namespace zt::tool {

class BatchSummary {
 public:
  // Throws ToolFailure when the summary file cannot be written (a symbolic link or
  // anything else but a regular file at its name included).
  BatchSummary(const std::string& path, std::size_t total);
  ~BatchSummary();
  BatchSummary(const BatchSummary&) = delete;
  BatchSummary& operator=(const BatchSummary&) = delete;

  // Shows "[n/total] what" on a terminal before a row's work.
  void Progress(const std::string& what);
  // "<item>: done" and the like; ToolFailure when the line cannot be written.
  void Record(const std::string& item, const std::string& outcome, bool failed);
  // "error 0x<code> (<NAME>): <description>" for a failed export or PKCS#11 call.
  static std::string CodeOutcome(uint32_t code);
  // "invalid: the request breaks a rule; <finding>; ..." for a request that broke rules.
  static std::string FindingsOutcome(const std::vector<RuleFinding>& findings);
  // The summary's path in the output folder, which is made with its parents when missing:
  // UsageError when the folder cannot be made, ToolFailure when the summary cannot be
  // written there.
  static std::string PathInOutputFolder(const std::filesystem::path& directory);

  std::size_t Failures() const { return failures_; }

 private:
  OutputFile file_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::size_t failures_ = 0;
  bool terminal_;
};

}  // namespace zt::tool
