// Running zt as a user would: a child process in a given working directory, with
// chosen environment changes, standard input from /dev/null (no terminal, so no
// prompt), and its exit status and both output streams collected; or on a
// pseudo-terminal, answering its questions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/terminal_session.h"

namespace zt::test {

struct ToolResult {
  int exitStatus = -1;  // -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

// Environment changes: a value sets the variable, nullopt removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// zt runs under a Russian locale (LANG=ru_RU.UTF-8, LC_ALL and LC_MESSAGES unset) unless
// the changes name those variables, so its messages carry no English sentence; its own
// messages stay English (LANGUAGE=en) unless the changes name LANGUAGE.
ToolResult RunTool(const std::string& workingDirectory, const std::vector<std::string>& arguments,
                   const EnvironmentChanges& environment = {});

// zt's own message on standard error: the text after the library's log lines
// ("Error code= 0x... (...)\r\n"), which zt sends there instead of standard output.
std::string ZtMessage(const std::string& err);

// The same with the given bytes on standard input instead of /dev/null.
ToolResult RunToolWithInput(const std::string& workingDirectory, const std::vector<std::string>& arguments,
                            const std::string& input, const EnvironmentChanges& environment = {});

// zt in the same locale on a pseudo-terminal (standard input and error; standard output
// too when asked), given the conversation's answers in turn.
TerminalOutcome RunToolOnTerminal(const std::string& workingDirectory, const std::vector<std::string>& arguments,
                                  const std::vector<TerminalExchange>& conversation,
                                  const EnvironmentChanges& environment = {}, bool outputOnTerminal = false);

// The same for another program (found on PATH when the name has no '/'), without a shell;
// standard input from the file (/dev/null unless given).
ToolResult RunProgram(const std::string& workingDirectory, const std::vector<std::string>& program,
                      const EnvironmentChanges& environment = {}, const std::string& inputPath = "/dev/null");

// The whole content of a file, "" when it cannot be read.
std::string FileText(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

}  // namespace zt::test
