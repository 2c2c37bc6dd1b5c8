// The test programs' main: GoogleTest's filter rule as the parent applies it, and this
// program run directly: each test in a child of its own (so one test's process state
// cannot reach another, in any order), every outcome reported, and a failure failing the run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "test_main/test_selection.h"

namespace zt::test {
namespace {

// Process state one probe leaves behind and the other must not see.
int gLeftBehind = 0;

// The probes are disabled: only the tests below run them, through this program's main.
TEST(DISABLED_ChildProbe, LeavesStateBehind) {
  EXPECT_EQ(gLeftBehind, 0);
  gLeftBehind = 1;
}
TEST(DISABLED_ChildProbe, FindsNoStateLeftBehind) {
  EXPECT_EQ(gLeftBehind, 0);
  gLeftBehind = 1;
}
TEST(DISABLED_ChildProbe, Passes) {}
TEST(DISABLED_ChildProbe, IsSkipped) { GTEST_SKIP() << "skipped on purpose"; }
TEST(DISABLED_ChildProbe, Fails) { ADD_FAILURE() << "failed on purpose"; }

struct ProgramRun {
  int status = -1;
  std::string output;
};

// This test program, run with the arguments (and environment assignments in front).
ProgramRun RunThisProgram(const std::string& environment, const std::string& arguments) {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  // The run's own setting decides, not one this program was started with.
  const std::string command = "env -u ZT_TEST_IN_ONE_PROCESS " + environment + " '" +
                              std::string(path.data(), static_cast<std::size_t>(length)) + "' " + arguments + " 2>&1";
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");  // NOLINT(cert-env33-c): runs this very program
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) run.output += buffer.data();
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(TestMain, EachTestRunsInAChildSoNoStateCrossesInAnyOrder) {
  const std::string probes = "--gtest_also_run_disabled_tests --gtest_filter='DISABLED_ChildProbe.*State*'";
  const ProgramRun isolated = RunThisProgram("", probes + " --gtest_shuffle --gtest_repeat=3");
  EXPECT_EQ(isolated.status, 0) << isolated.output;
  EXPECT_NE(isolated.output.find("[       OK ] DISABLED_ChildProbe.FindsNoStateLeftBehind"), std::string::npos);
  EXPECT_NE(isolated.output.find("iteration 3"), std::string::npos) << isolated.output;
  // The same two probes in one process: the second sees the first's state.
  const ProgramRun together = RunThisProgram("ZT_TEST_IN_ONE_PROCESS=1", probes);
  EXPECT_EQ(together.status, 1) << together.output;
}

TEST(TestMain, EveryOutcomeIsReportedAndAFailureFailsTheRun) {
  const ProgramRun run = RunThisProgram(
      "", "--gtest_also_run_disabled_tests --gtest_filter='DISABLED_ChildProbe.Passes:*IsSkipped:*Fails'");
  EXPECT_EQ(run.status, 1) << run.output;
  for (const char* line : {
           "[       OK ] DISABLED_ChildProbe.Passes (",
           "[  SKIPPED ] DISABLED_ChildProbe.IsSkipped (",
           "failed on purpose",
           "[  FAILED  ] DISABLED_ChildProbe.Fails (exit status 1, ",
           "[==========] 3 tests ran.",
           "[  PASSED  ] 1 test.\n[  SKIPPED ] 1 test, listed below:\n",
           "[  FAILED  ] 1 test, listed below:\n[  FAILED  ] DISABLED_ChildProbe.Fails\n",
       }) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  }
  EXPECT_EQ(run.output.find("skipped on purpose"), std::string::npos) << "a passed or skipped child stays quiet";
}

TEST(TestMain, OneSelectedTestRunsInThisProcess) {
  const ProgramRun run =
      RunThisProgram("", "--gtest_also_run_disabled_tests --gtest_filter=DISABLED_ChildProbe.Passes");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("each in a child process"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
}

TEST(FilterSelects, FollowsGoogleTestsPatternRule) {
  const struct {
    const char* filter;
    const char* name;
    bool selected;
  } cases[] = {
      {"", "Suite.Test", true},
      {"*", "Suite.Test", true},
      {"Suite.Test", "Suite.Test", true},
      {"Suite.Tes", "Suite.Test", false},
      {"Suite.Tes?", "Suite.Test", true},
      {"Other.*:Suite.*", "Suite.Test", true},
      {"Other.*:Else.*", "Suite.Test", false},
      {"-Suite.Test", "Suite.Test", false},
      {"-Other.*", "Suite.Test", true},
      {"Suite.*-*Test", "Suite.Test", false},
      {"Suite.*-*Other:*Test", "Suite.Test", false},
      {"*/Suite.Test/*", "Prefix/Suite.Test/0", true},
      {"*/Suite.Test/*", "Suite.Test", false},
      {"S*e.T*t", "Suite.Test", true},
      {"*x*", "Suite.Test", false},
      {"Suite.Test*", "Suite.Test", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FilterSelects(c.filter, c.name), c.selected) << c.filter << " on " << c.name;
  }
}

TEST(Shuffled, KeepsEveryTestAndEachSuiteTogether) {
  const std::vector<std::string> tests = {"A.One", "A.Two", "A.Three", "B.One", "B.Two", "C.One"};
  const std::vector<std::string> order = Shuffled(tests, 7);
  EXPECT_EQ(std::multiset<std::string>(order.begin(), order.end()),
            std::multiset<std::string>(tests.begin(), tests.end()));
  for (std::size_t i = 1; i + 1 < order.size(); ++i) {
    // A suite never reappears after another suite came between.
    const auto suite = [&](std::size_t at) { return order[at].substr(0, 1); };
    if (suite(i) != suite(i - 1)) {
      for (std::size_t later = i; later < order.size(); ++later) EXPECT_NE(suite(later), suite(i - 1)) << later;
    }
  }
  EXPECT_EQ(Shuffled(tests, 7), order) << "the same seed gives the same order";
  EXPECT_EQ(NextRandomSeed(99999), 1u);
  EXPECT_EQ(NextRandomSeed(41), 42u);
}

}  // namespace
}  // namespace zt::test
