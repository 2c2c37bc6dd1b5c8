// What happens when a process that used the library ends normally: a child process
// calls Init (or not) and leaves through std::exit, so that the library's exit handling
// runs; the parent checks the child's status, the proxy's call counts and the log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "fixtures/proxy_call_counts.h"
#include "fixtures/fresh_token_store.h"
#include "token_test_support.h"
#include "ztcore.h"

namespace zt::test {
namespace {

using test::PrintTo;  // NOLINT(misc-unused-using-decls): GoogleTest finds it by argument lookup for the cases below

struct ExitCase {
  const char* name;
  bool throughProxy;
  const char* faultSetting;  // ZTFAULT_FAIL, or null
  bool callsInit;
  int32_t initResult;
  std::map<std::string, unsigned long> counts;  // expected proxy counts at the end (empty: no proxy calls)
  std::vector<std::string> messages;            // the child's whole log
};

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

[[noreturn]] void RunChild(const ExitCase& c, const std::string& directory) {
  if (chdir(directory.c_str()) != 0) std::_Exit(10);
  if (c.throughProxy) {
    UseFaultProxy();
    setenv("ZTFAULT_COUNTS_FILE", (directory + "/counts").c_str(), 1);
  }
  if (c.faultSetting != nullptr) setenv("ZTFAULT_FAIL", c.faultSetting, 1);
  if (c.callsInit) {
    if (Init(nullptr) != c.initResult) std::_Exit(11);
    if (c.initResult == 1 && CreateContainer(u"at exit") != 1) std::_Exit(12);
  }
  std::fflush(stdout);
  std::exit(0);  // static destructors and exit handlers run
}

class LibraryExitTest : public testing::TestWithParam<ExitCase> {};

TEST_P(LibraryExitTest, ProcessEndsCleanlyAndFinalisesTheModule) {
  const ExitCase& c = GetParam();
  FreshTokenStore store;
  std::fflush(stdout);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) RunChild(c, store.Directory());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::map<std::string, unsigned long> counts = ReadCallCounts(store.File("counts"));
  for (const auto& [function, expected] : c.counts) EXPECT_EQ(counts[function], expected) << function;
  if (c.counts.empty()) {
    EXPECT_TRUE(counts.empty());
  }

  std::string logged = ReadWholeFile(store.File("ztcore.log"));
  std::string expected;
  for (const std::string& message : c.messages) expected += message;
  // The time stamps are dropped: every line starts with 20 bytes of them.
  std::string messagesOnly;
  for (std::size_t start = 0; start < logged.size();) {
    std::size_t end = logged.find("\r\n", start);
    end = end == std::string::npos ? logged.size() : end + 2;
    messagesOnly += logged.substr(start + 20, end - start - 20);
    start = end;
  }
  EXPECT_EQ(messagesOnly, expected);
}

const std::string kNotInitialisedAtFinalize =
    ErrorLine("190", "Выполнение функции без инициализации модуля сопряжения невозможно");

INSTANTIATE_TEST_SUITE_P(
    Processes, LibraryExitTest,
    testing::Values(ExitCase{"NeverInitialised", true, nullptr, false, 0, {}, {}},
                    ExitCase{"InitialisedThroughProxy",
                             true,
                             nullptr,
                             true,
                             1,
                             {{"C_Initialize", 1}, {"C_Finalize", 1}, {"C_OpenSession", 1}, {"C_CloseSession", 1}},
                             {}},
                    ExitCase{"InitialisedDirectly", false, nullptr, true, 1, {}, {}},
                    ExitCase{"InitializeRefused",
                             true,
                             "C_Initialize:1:0x5",
                             true,
                             0,
                             {{"C_Initialize", 1}, {"C_Finalize", 1}},
                             {kNotInitialisedLine, kNotInitialisedAtFinalize}},
                    ExitCase{"FinalizeRefused",
                             true,
                             "C_Finalize:1:0x6",
                             true,
                             1,
                             {{"C_Finalize", 1}, {"C_CloseSession", 1}},
                             {ErrorLine("6", "При выполнении функции возник сбой")}}),
    CaseName());

}  // namespace
}  // namespace zt::test
