// Running one test in a child process of its own: the child is forked from the test
// program before any test ran, so it starts with the process state a fresh program has.
#pragma once

#include <string>

namespace zt::test {

struct ChildRun {
  enum class Outcome { kPassed, kSkipped, kFailed };
  Outcome outcome = Outcome::kFailed;
  std::string output;  // what the child wrote to standard output and standard error
  std::string ending;  // how a failed child ended: "exit status 1", "signal 11"
  long long milliseconds = 0;
};

// Runs the test (its full name, "Suite.Test") once in a child and waits for it.
ChildRun RunInChild(const std::string& fullName);

}  // namespace zt::test
