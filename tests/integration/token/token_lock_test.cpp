// The token lock of the creating exports: for the software token a file in its store, the
// same for every process whatever its environment; a lock that cannot be had safely fails
// the export (a log line naming it, LIBR_FILE_ERROR) and nothing is made unlocked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "api/process_state.h"
#include "fixtures/case_name.h"
#include "fixtures/fresh_token_store.h"
#include "token/token_lock.h"
#include "token_test_support.h"
#include "ztcore.h"

namespace zt::test {
namespace {

const CK_TOKEN_INFO& FirstTokenInfo() { return Host()->GetSlots().front()->GetToken().TokenInfo(); }

TEST(TokenLockTest, TheSoftwareTokensLockLiesInItsStoreWhateverTheRuntimeFolder) {
  FreshTokenStore store;
  ASSERT_EQ(Init(nullptr), 1);
  const std::string expected = store.Directory() + "/store/" + TokenLockFileName(FirstTokenInfo());
  EXPECT_EQ(TokenLockPath(FirstTokenInfo()), expected);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(TokenLockPath(FirstTokenInfo()), expected);
  ASSERT_EQ(CreateContainer(u"locked"), 1);
  struct stat info {};
  ASSERT_EQ(lstat(expected.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

struct UnusableLockCase {
  const char* name;
  const char* what;  // what is planted where the lock file belongs
};

class UnusableTokenLockTest : public testing::TestWithParam<UnusableLockCase> {};

TEST_P(UnusableTokenLockTest, FailsTheCreationWithAFileErrorAndALogLine) {
  FreshTokenStore store;
  ASSERT_EQ(Init(nullptr), 1);
  const std::string path = TokenLockPath(FirstTokenInfo());
  if (std::string(GetParam().what) == "link") {
    ASSERT_EQ(symlink(store.File("elsewhere").c_str(), path.c_str()), 0);
  } else if (std::string(GetParam().what) == "fifo") {
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
  } else {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  }
  {
    LogCapture log(store.Directory());
    EXPECT_EQ(CreateContainer(u"unlocked"), 0);
    EXPECT_EQ(GetErrorCode(), LIBR_FILE_ERROR);
    log.ExpectMessages(
        {"Token lock unavailable: " + path + "\r\n", ErrorLine("8000014", "Ошибка обращения к файлу.")});
  }
  TokenView token;
  EXPECT_TRUE(token.Objects(CKO_PRIVATE_KEY, "unlocked").empty());
  EXPECT_TRUE(token.Objects(CKO_PUBLIC_KEY, "unlocked").empty());
}

INSTANTIATE_TEST_SUITE_P(Planted, UnusableTokenLockTest,
                         testing::Values(UnusableLockCase{"SymbolicLink", "link"}, UnusableLockCase{"Fifo", "fifo"},
                                         UnusableLockCase{"Folder", "folder"}),
                         CaseName());

}  // namespace
}  // namespace zt::test
