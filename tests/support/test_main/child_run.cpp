// Forking a child for one test, collecting its output and its exit status.
#include "test_main/child_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zt::test {
namespace {

// In the child: the output goes to the pipe, GoogleTest runs the one test once, and the
// child ends the way a test program ends (exit handlers and the leak check included).
[[noreturn]] void RunTheTest(const std::string& fullName, int outputPipe) {
  dup2(outputPipe, STDOUT_FILENO);
  dup2(outputPipe, STDERR_FILENO);
  close(outputPipe);
  GTEST_FLAG_SET(filter, fullName);
  GTEST_FLAG_SET(also_run_disabled_tests, true);  // the parent chose the test already
  GTEST_FLAG_SET(shuffle, false);
  GTEST_FLAG_SET(repeat, 1);
  GTEST_FLAG_SET(output, "");  // a report file is the parent's to write, and it writes none
  std::exit(RUN_ALL_TESTS());
}

std::string ReadAll(int descriptor) {
  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

std::string Ending(int status) {
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

ChildRun RunInChild(const std::string& fullName) {
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    run.ending = "no pipe for the child's output";
    return run;
  }
  // Anything buffered would otherwise be written again by the child.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    RunTheTest(fullName, pipeEnds[1]);
  }
  close(pipeEnds[1]);
  if (child < 0) {
    close(pipeEnds[0]);
    run.ending = "no child process";
    return run;
  }
  run.output = ReadAll(pipeEnds[0]);
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    const bool skipped = run.output.find("\n[  SKIPPED ] 1 test") != std::string::npos;
    run.outcome = skipped ? ChildRun::Outcome::kSkipped : ChildRun::Outcome::kPassed;
  } else {
    run.ending = Ending(status);
  }
  return run;
}

}  // namespace zt::test
