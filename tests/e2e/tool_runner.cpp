// Running zt in a child process.
#include "tool_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fixtures/fresh_token_store.h"

namespace zt::test {
namespace {

std::vector<std::string> ChildEnvironment(const EnvironmentChanges& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (!changes.contains(text.substr(0, text.find('=')))) entries.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

namespace {

std::vector<std::string> ToolArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {ToolPath()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

EnvironmentChanges InToolLocale(const EnvironmentChanges& environment) {
  EnvironmentChanges changes = environment;
  changes.try_emplace("LANG", "ru_RU.UTF-8");
  changes.try_emplace("LC_ALL", std::nullopt);
  changes.try_emplace("LC_MESSAGES", std::nullopt);
  // zt's own messages in English, the source language, whatever catalogues are built.
  changes.try_emplace("LANGUAGE", "en");
  return changes;
}

ToolResult RunToolFrom(const std::string& workingDirectory, const std::vector<std::string>& arguments,
                       const EnvironmentChanges& environment, const std::string& inputPath) {
  return RunProgram(workingDirectory, ToolArguments(arguments), InToolLocale(environment), inputPath);
}

}  // namespace

ToolResult RunTool(const std::string& workingDirectory, const std::vector<std::string>& arguments,
                   const EnvironmentChanges& environment) {
  return RunToolFrom(workingDirectory, arguments, environment, "/dev/null");
}

ToolResult RunToolWithInput(const std::string& workingDirectory, const std::vector<std::string>& arguments,
                            const std::string& input, const EnvironmentChanges& environment) {
  const std::string inputPath = workingDirectory + "/.zt-input";
  WriteFile(inputPath, input);
  ToolResult result = RunToolFrom(workingDirectory, arguments, environment, inputPath);
  unlink(inputPath.c_str());
  return result;
}

TerminalOutcome RunToolOnTerminal(const std::string& workingDirectory, const std::vector<std::string>& arguments,
                                  const std::vector<TerminalExchange>& conversation,
                                  const EnvironmentChanges& environment, bool outputOnTerminal) {
  return RunOnTerminal({ToolArguments(arguments), ChildEnvironment(InToolLocale(environment)), workingDirectory,
                        conversation, outputOnTerminal});
}

std::string ZtMessage(const std::string& err) {
  std::size_t start = 0;
  while (err.compare(start, 14, "Error code= 0x") == 0) {
    const std::size_t end = err.find("\r\n", start);
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return err.substr(start);
}

ToolResult RunProgram(const std::string& workingDirectory, const std::vector<std::string>& program,
                      const EnvironmentChanges& environment, const std::string& inputPath) {
  static int runs = 0;
  const std::string base = workingDirectory + "/.zt-run" + std::to_string(++runs);
  const std::string outPath = base + ".out";
  const std::string errPath = base + ".err";
  std::vector<std::string> argv = program;
  std::vector<std::string> envp = ChildEnvironment(environment);
  auto argvPointers = Pointers(argv);
  auto envPointers = Pointers(envp);

  const pid_t child = fork();
  if (child == 0) {
    const int in = open(inputPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(workingDirectory.c_str()) != 0) {
      _exit(127);
    }
    environ = envPointers.data();
    execvp(argvPointers[0], argvPointers.data());
    _exit(127);
  }
  ToolResult result;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  result.out = FileText(outPath);
  result.err = FileText(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return result;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

bool FileExists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

}  // namespace zt::test
