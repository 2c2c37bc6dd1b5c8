// The fixture of the end-to-end tests: a fresh software-token store (with or without an
// initialised token), zt run inside its directory, and a look at the token's objects
// through PKCS#11 of its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/case_name.h"
#include "fixtures/fresh_token_store.h"
#include "tool_runner.h"

namespace zt::test {

// The number of objects a user session on the first initialised token sees; -1 when
// the token cannot be reached or the login fails.
int CountTokenObjects(const std::string& userPin = kDefaultUserPin);

// The labels of the initialised tokens, in slot order.
std::vector<std::string> InitialisedTokenLabels();

// Runs python3's JSON parser over the text with a check written in Python on the parsed
// value `v` (e.g. "v[0]['name'] == 'c'"); "" when it holds, else what went wrong.
std::string CheckJson(const std::string& directory, const std::string& json, const std::string& check);

class ZtTest : public ::testing::Test {
 protected:
  explicit ZtTest(bool initialiseToken = true);

  ToolResult Zt(const std::vector<std::string>& arguments, const EnvironmentChanges& environment = {}) {
    return RunTool(store_->Directory(), arguments, environment);
  }
  ToolResult ZtWithInput(const std::vector<std::string>& arguments, const std::string& input,
                         const EnvironmentChanges& environment = {}) {
    return RunToolWithInput(store_->Directory(), arguments, input, environment);
  }
  // zt on a pseudo-terminal, answering its questions in turn.
  TerminalOutcome ZtOnTerminal(const std::vector<std::string>& arguments,
                               const std::vector<TerminalExchange>& conversation,
                               const EnvironmentChanges& environment = {}, bool outputOnTerminal = false) {
    return RunToolOnTerminal(store_->Directory(), arguments, conversation, environment, outputOnTerminal);
  }
  std::string File(const std::string& name) const { return store_->File(name); }
  // Runs each command line: each fails (exit status 1) with exactly the text on standard
  // error and nothing on standard output.
  void ExpectEachFails(const std::vector<std::vector<std::string>>& commands, const std::string& err) {
    for (const std::vector<std::string>& arguments : commands) {
      const ToolResult result = Zt(arguments);
      EXPECT_EQ(result.exitStatus, 1) << testing::PrintToString(arguments);
      EXPECT_EQ(result.err, err) << testing::PrintToString(arguments);
      EXPECT_EQ(result.out, "") << testing::PrintToString(arguments);
    }
  }

  // The fixture's state, for its test bodies.
  std::unique_ptr<FreshTokenStore> store_;  // NOLINT(misc-non-private-member-variables-in-classes)
};

class ZtEmptyStoreTest : public ZtTest {
 protected:
  ZtEmptyStoreTest() : ZtTest(false) {}
};

}  // namespace zt::test
