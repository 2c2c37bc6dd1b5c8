// The main of every test program. Run with one selected test (as ctest runs each test, or
// with --gtest_filter naming one, as under a debugger) the test runs in this process. Run
// with more, each test runs in a child process of its own, because the library keeps
// process-wide state (the bound module, the initialised token) that a test may leave
// behind; --gtest_shuffle, --gtest_random_seed, --gtest_repeat and --gtest_fail_fast keep
// their meaning. ZT_TEST_IN_ONE_PROCESS=1 runs all selected tests in this process instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_main/child_run.h"
#include "test_main/test_selection.h"

namespace zt::test {
namespace {

const char* Plural(std::size_t count) { return count == 1 ? "test" : "tests"; }

void PrintList(const char* heading, const std::vector<std::string>& tests) {
  if (tests.empty()) return;
  std::printf("[%s] %zu %s, listed below:\n", heading, tests.size(), Plural(tests.size()));
  for (const std::string& test : tests) std::printf("[%s] %s\n", heading, test.c_str());
}

// One pass over the tests; true when none failed. *stop is set when --gtest_fail_fast
// ends the run.
bool RunIteration(const std::vector<std::string>& tests, bool* stop) {
  std::vector<std::string> skipped;
  std::vector<std::string> failed;
  long long total = 0;
  std::printf("[==========] Running %zu %s, each in a child process.\n", tests.size(), Plural(tests.size()));
  for (const std::string& test : tests) {
    std::printf("[ RUN      ] %s\n", test.c_str());
    const ChildRun run = RunInChild(test);
    total += run.milliseconds;
    switch (run.outcome) {
      case ChildRun::Outcome::kPassed:
        std::printf("[       OK ] %s (%lld ms)\n", test.c_str(), run.milliseconds);
        break;
      case ChildRun::Outcome::kSkipped:
        std::printf("[  SKIPPED ] %s (%lld ms)\n", test.c_str(), run.milliseconds);
        skipped.push_back(test);
        break;
      case ChildRun::Outcome::kFailed:
        std::fwrite(run.output.data(), 1, run.output.size(), stdout);
        std::printf("[  FAILED  ] %s (%s, %lld ms)\n", test.c_str(), run.ending.c_str(), run.milliseconds);
        failed.push_back(test);
        break;
    }
    if (!failed.empty() && GTEST_FLAG_GET(fail_fast)) {
      *stop = true;
      break;
    }
  }
  const std::size_t passed = tests.size() - skipped.size() - failed.size();
  std::printf("[==========] %zu %s ran. (%lld ms total)\n", tests.size(), Plural(tests.size()), total);
  std::printf("[  PASSED  ] %zu %s.\n", passed, Plural(passed));
  PrintList("  SKIPPED ", skipped);
  PrintList("  FAILED  ", failed);
  std::fflush(stdout);
  return failed.empty();
}

int RunEachTestInAChild(const std::vector<std::string>& selected) {
  const int repeat = GTEST_FLAG_GET(repeat);
  const bool shuffle = GTEST_FLAG_GET(shuffle);
  uint32_t seed = FirstRandomSeed();
  bool allPassed = true;
  bool stop = false;
  for (int iteration = 0; !stop && (repeat < 0 || iteration < repeat); ++iteration) {
    if (repeat != 1) std::printf("\nRepeating all tests (iteration %d) . . .\n\n", iteration + 1);
    if (shuffle) std::printf("Note: Randomizing tests' orders with a seed of %u .\n", seed);
    allPassed = RunIteration(shuffle ? Shuffled(selected, seed) : selected, &stop) && allPassed;
    seed = NextRandomSeed(seed);
  }
  return allPassed ? 0 : 1;
}

bool InOneProcess() {
  const char* setting = std::getenv("ZT_TEST_IN_ONE_PROCESS");
  return setting != nullptr && *setting != '\0' && std::string(setting) != "0";
}

}  // namespace
}  // namespace zt::test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests) || zt::test::InOneProcess()) return RUN_ALL_TESTS();
  const std::vector<std::string> selected = zt::test::SelectedTests();
  if (selected.size() <= 1) return RUN_ALL_TESTS();
  return zt::test::RunEachTestInAChild(selected);
}
