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
  // The test's own folder, removed after it.
  const std::string& Base() const { return base_; }

 private:
  std::string base_;
};

// Makes an empty file with the mode; whether that worked.
bool MakeEmptyFile(const std::string& path, mode_t mode) {
  const int made = open(path.c_str(), O_CREAT | O_WRONLY, mode);
  if (made < 0) return false;
  close(made);
  return true;
}

TEST_F(RuntimeFolder, IsTheUsersOwnRuntimeFolderOrAPrivateFallback) {
  setenv("XDG_RUNTIME_DIR", Base().c_str(), 1);
  EXPECT_EQ(PrivateRuntimeDirectory(), Base() + "/ztcore");
  struct stat info {};
  ASSERT_EQ(stat((Base() + "/ztcore").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const std::string fallback = "/tmp/ztcore-" + std::to_string(geteuid());
  // A runtime folder others may write to, a relative one, or a symbolic link is not used.
  const std::string loose = Base() + "/loose";
  ASSERT_EQ(mkdir(loose.c_str(), 0777), 0);
  ASSERT_EQ(chmod(loose.c_str(), 0777), 0);
  const std::string link = Base() + "/link";
  ASSERT_EQ(symlink(Base().c_str(), link.c_str()), 0);
  for (const std::string& refused : {loose, std::string("relative/run"), link}) {
    setenv("XDG_RUNTIME_DIR", refused.c_str(), 1);
    EXPECT_EQ(PrivateRuntimeDirectory(), fallback) << refused;
  }
}

TEST_F(RuntimeFolder, ALockExcludesOtherProcessesUntilReleased) {
  const std::string path = Base() + "/token.lock";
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
  const std::string link = Base() + "/link.lock";
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  EXPECT_EQ(LockFileExclusively(link), -1);
  ReleaseFileLock(-1);
}

// The user's lock folder depends on the user alone: the same with or without
// XDG_RUNTIME_DIR and whatever HOME says.
TEST_F(RuntimeFolder, TheUsersLockFolderIsTheSameInEveryEnvironment) {
  unsetenv("XDG_RUNTIME_DIR");
  const std::string folder = UserLockDirectory();
  ASSERT_FALSE(folder.empty());
  setenv("XDG_RUNTIME_DIR", Base().c_str(), 1);
  const char* home = std::getenv("HOME");
  const std::string savedHome = home != nullptr ? home : "";
  setenv("HOME", Base().c_str(), 1);
  EXPECT_EQ(UserLockDirectory(), folder);
  if (home != nullptr) setenv("HOME", savedHome.c_str(), 1);
  struct stat info {};
  ASSERT_EQ(lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(RuntimeFolder, TheLockFolderInAHomeIsMadePrivateAndPlantedOnesAreRefused) {
  const std::string home = Base() + "/home";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  EXPECT_EQ(LockDirectoryInHome(home), home + "/.cache/ztcore");
  struct stat info {};
  ASSERT_EQ(stat((home + "/.cache/ztcore").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(LockDirectoryInHome("relative/home"), "");

  // A home others may write to: they could swap .cache.
  const std::string open = Base() + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  EXPECT_EQ(LockDirectoryInHome(open), "");
  // .cache a symbolic link, or ztcore a folder of another user.
  const std::string linked = Base() + "/linked";
  ASSERT_EQ(mkdir(linked.c_str(), 0700), 0);
  ASSERT_EQ(symlink(Base().c_str(), (linked + "/.cache").c_str()), 0);
  EXPECT_EQ(LockDirectoryInHome(linked), "");
  if (geteuid() == 0) {
    const std::string planted = Base() + "/planted";
    ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((planted + "/.cache").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((planted + "/.cache/ztcore").c_str(), 0700), 0);
    ASSERT_EQ(chown((planted + "/.cache/ztcore").c_str(), 65534, 65534), 0);
    EXPECT_EQ(LockDirectoryInHome(planted), "");
  }
}

// A lock file that is not a regular file is refused at once (a FIFO would block the open
// or the lock); one the process may only read is still locked.
TEST_F(RuntimeFolder, OnlyARegularFileIsLocked) {
  const std::string fifo = Base() + "/fifo.lock";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  EXPECT_EQ(LockFileExclusively(fifo), -1);
  const std::string folder = Base() + "/folder.lock";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  EXPECT_EQ(LockFileExclusively(folder), -1);
  const std::string readOnly = Base() + "/read-only.lock";
  ASSERT_TRUE(MakeEmptyFile(readOnly, 0444));
  if (geteuid() != 0) {
    int lock = LockFileExclusively(readOnly);
    EXPECT_GE(lock, 0);
    ReleaseFileLock(lock);
  }
}

}  // namespace
