// Times two commands side by side: after one untimed warm-up run of each, A and B run in
// turn (A B A B ...), each from its start to its exit, with empty input and their output
// thrown away. Pairing keeps the ratio meaningful while the machine's speed drifts, so the
// ratio printed is the median of the pairs' ratios A/B. In every argument "{n}" becomes
// the run's number (0 for the warm-up, then 1 to PAIRS), for commands that make something
// new on each run.
//   bench_pairs PAIRS -- A [ARG ...] -- B [ARG ...]
// Prints one line: the median milliseconds of A and of B, and the median ratio. Exits 1 when
// a command fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Command = std::vector<std::string>;

// The arguments of run number n, as a null-terminated vector over the storage.
std::vector<char*> ArgumentsOf(const Command& command, long n, std::vector<std::string>* storage) {
  storage->clear();
  for (const std::string& argument : command) {
    std::string expanded = argument;
    for (std::size_t at = expanded.find("{n}"); at != std::string::npos; at = expanded.find("{n}", at)) {
      expanded.replace(at, 3, std::to_string(n));
    }
    storage->push_back(std::move(expanded));
  }
  std::vector<char*> arguments;
  for (std::string& argument : *storage) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  return arguments;
}

// The wall time of run number n in milliseconds; throws when the command fails.
double TimedRun(const Command& command, long n) {
  std::vector<std::string> storage;
  std::vector<char*> arguments = ArgumentsOf(command, n, &storage);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + command[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(command[0] + " failed in run " + std::to_string(n));
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: %s PAIRS -- A [ARG ...] -- B [ARG ...]\n", argv[0]);
    return 2;
  }
  const long pairs = std::max(1L, std::strtol(argv[1], nullptr, 10));
  Command a;
  Command b;
  Command* filling = &a;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0 && filling == &a) {
      filling = &b;
      continue;
    }
    filling->push_back(argv[i]);
  }
  if (a.empty() || b.empty()) {
    std::fprintf(stderr, "bench_pairs: both commands are needed\n");
    return 2;
  }
  try {
    TimedRun(a, 0);
    TimedRun(b, 0);
    std::vector<double> timesA;
    std::vector<double> timesB;
    std::vector<double> ratios;
    for (long n = 1; n <= pairs; ++n) {
      timesA.push_back(TimedRun(a, n));
      timesB.push_back(TimedRun(b, n));
      ratios.push_back(timesA.back() / timesB.back());
    }
    std::printf("%.2f %.2f %.3f\n", Median(timesA), Median(timesB), Median(ratios));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_pairs: %s\n", error.what());
    return 1;
  }
}
