// The three ways a subcommand ends early, each with its exit status:
// a usage error (2), a failed export or PKCS#11 call (1, reported with the library's
// description of the code), and another failure of the tool itself (1).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zt::tool {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Bad command line or unusable input named on it: the message goes to standard error.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A code from an export's last error or a PKCS#11 call, reported as
// "zt: error 0x<code>: <description>", followed by the detail when there is one (what
// the code was about, or what to do: "File: out.csr.").
class CodeFailure : public std::exception {
 public:
  explicit CodeFailure(uint32_t code, std::string detail = {}) : code_(code), detail_(std::move(detail)) {}
  uint32_t Code() const { return code_; }
  const std::string& Detail() const { return detail_; }
  const char* what() const noexcept override { return "failure with an error code"; }

 private:
  uint32_t code_;
  std::string detail_;
};

// Any other failure: the message goes to standard error.
class ToolFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zt::tool
