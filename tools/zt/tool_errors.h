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
// the code was about, or what to do: "File: out.csr."); a PKCS#11 call's code is shown
// with the function's name ("zt: error 0xa0 (C_Login: CKR_PIN_INCORRECT): ...").
class CodeFailure : public std::exception {
 public:
  explicit CodeFailure(uint32_t code, std::string detail = {}, std::string function = {})
      : code_(code), detail_(std::move(detail)), function_(std::move(function)) {}
  uint32_t Code() const { return code_; }
  const std::string& Detail() const { return detail_; }
  // The PKCS#11 function that answered the code; "" for an export's code.
  const std::string& Function() const { return function_; }
  const char* what() const noexcept override { return "failure with an error code"; }

 private:
  uint32_t code_;
  std::string detail_;
  std::string function_;
};

// Any other failure: the message goes to standard error.
class ToolFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zt::tool
