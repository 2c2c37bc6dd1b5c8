// The runtime folder for token locks and the advisory locks themselves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace {

using namespace zt::platform;

class RuntimeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ztcore-lock.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
  }
  void TearDown() override {
    unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(base_);
  }
  std::string base_;
};

TEST_F(RuntimeFolder, IsTheUsersOwnRuntimeFolderOrAPrivateFallback) {
  setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
  EXPECT_EQ(PrivateRuntimeDirectory(), base_ + "/ztcore");
  struct stat info {};
  ASSERT_EQ(stat((base_ + "/ztcore").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const std::string fallback = "/tmp/ztcore-" + std::to_string(geteuid());
  // A runtime folder others may write to, a relative one, or a symbolic link is not used.
  const std::string loose = base_ + "/loose";
  ASSERT_EQ(mkdir(loose.c_str(), 0777), 0);
  ASSERT_EQ(chmod(loose.c_str(), 0777), 0);
  const std::string link = base_ + "/link";
  ASSERT_EQ(symlink(base_.c_str(), link.c_str()), 0);
  for (const std::string& refused : {loose, std::string("relative/run"), link}) {
    setenv("XDG_RUNTIME_DIR", refused.c_str(), 1);
    EXPECT_EQ(PrivateRuntimeDirectory(), fallback) << refused;
  }
}

TEST_F(RuntimeFolder, ALockExcludesOtherProcessesUntilReleased) {
  const std::string path = base_ + "/token.lock";
  int lock = LockFileExclusively(path);
  ASSERT_GE(lock, 0);
  auto otherProcessGetsIt = [&] {
    pid_t child = fork();
    if (child == 0) {
      int other = open(path.c_str(), O_RDWR);
      _exit(other >= 0 && flock(other, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  EXPECT_FALSE(otherProcessGetsIt());
  ReleaseFileLock(lock);
  EXPECT_TRUE(otherProcessGetsIt());
  // A symbolic link is never followed to a lock file.
  const std::string link = base_ + "/link.lock";
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  EXPECT_EQ(LockFileExclusively(link), -1);
  ReleaseFileLock(-1);
}

}  // namespace
