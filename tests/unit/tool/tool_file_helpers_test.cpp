// The tool's file helpers: files written whole or not at all and never through a link,
// files read only when regular and within their limit, and texts printed escaped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "../common/temporary_directory.h"
#include "input_files.h"
#include "json_text.h"
#include "output_files.h"
#include "printable_text.h"
#include "temporary_folder.h"
#include "tool_errors.h"

namespace zt::tool {
namespace {

std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Put(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ToolOutputFiles, ANewFileAppearsWholeAndAloneWithTheUsualMode) {
  const test::TemporaryDirectory folder;
  const mode_t mask = umask(022);
  ReplaceFile(folder.File("new.pem"), "content\n");
  umask(mask);
  EXPECT_EQ(Content(folder.File("new.pem")), "content\n");
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"new.pem"});
  struct stat status {};
  ASSERT_EQ(stat(folder.File("new.pem").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST(ToolOutputFiles, AReplacedFileKeepsItsMode) {
  const test::TemporaryDirectory folder;
  Put(folder.File("old.pem"), "old");
  ASSERT_EQ(chmod(folder.File("old.pem").c_str(), 0600), 0);
  ReplaceFile(folder.File("old.pem"), "new");
  EXPECT_EQ(Content(folder.File("old.pem")), "new");
  struct stat status {};
  ASSERT_EQ(stat(folder.File("old.pem").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"old.pem"});
}

TEST(ToolOutputFiles, WhatIsNotARegularFileAtTheNameIsRefusedAndKept) {
  const test::TemporaryDirectory folder;
  Put(folder.File("victim"), "victim");
  ASSERT_EQ(symlink(folder.File("victim").c_str(), folder.File("link").c_str()), 0);
  ASSERT_EQ(symlink(folder.File("nowhere").c_str(), folder.File("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.File("folder").c_str(), 0700), 0);
  const struct {
    const char* name;
    const char* problem;
  } cases[] = {
      {"link", "it is a symbolic link, and zt does not write through links"},
      {"dangling", "it is a symbolic link, and zt does not write through links"},
      {"fifo", "it is not a regular file"},
      {"folder", "it is not a regular file"},
  };
  for (const auto& c : cases) {
    const std::string path = folder.File(c.name);
    try {
      ReplaceFile(path, "planted");
      ADD_FAILURE() << c.name << " was written";
    } catch (const ToolFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), "cannot write " + path + ": " + c.problem);
    }
    EXPECT_THROW(CheckWritableTarget(path), ToolFailure) << c.name;
  }
  EXPECT_EQ(Content(folder.File("victim")), "victim");
  EXPECT_FALSE(std::filesystem::exists(folder.File("nowhere")));
  EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"dangling", "fifo", "folder", "link", "victim"}));
}

// ReplaceFile in a child whose writes past 4 KiB fail as on a full disk, or kill it.
int ReplaceUnderFileSizeLimit(const std::string& path, bool killed) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      ReplaceFile(path, std::string(64 << 10, 'n'));
    } catch (const ToolFailure&) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(ToolOutputFiles, AFullDiskOrAKillLeavesTheOldFileWholeAndNoTemporaryFile) {
  const test::TemporaryDirectory folder;
  const std::string path = folder.File("me.pem");
  for (const bool killed : {false, true}) {
    Put(path, "old");
    const int status = ReplaceUnderFileSizeLimit(path, killed);
    if (killed) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    }
    EXPECT_EQ(Content(path), "old") << "killed: " << killed;
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"me.pem"}) << "killed: " << killed;
  }
}

TEST(ToolOutputFiles, APublishedFileGrowsAsItIsWritten) {
  const test::TemporaryDirectory folder;
  OutputFile summary(folder.File("summary.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder.File("summary.txt")));
  summary.Publish();
  EXPECT_EQ(Content(folder.File("summary.txt")), "");
  summary.Write("line 2 a: done\n");
  summary.Write("line 3 b: done\n");
  EXPECT_EQ(Content(folder.File("summary.txt")), "line 2 a: done\nline 3 b: done\n");
}

TEST(ToolInputFiles, OnlyRegularFilesWithinTheLimitAreRead) {
  const test::TemporaryDirectory folder;
  Put(folder.File("limit"), std::string(100, 'x'));
  Put(folder.File("over"), std::string(101, 'x'));
  ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);
  EXPECT_EQ(ReadRegularFile(folder.File("limit"), "the file", 100), std::string(100, 'x'));
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {folder.File("over"), "the file: " + folder.File("over") + " is larger than 100 bytes"},
      {folder.File("fifo"), "the file: cannot read " + folder.File("fifo") + ": it is not a regular file"},
      {"/dev/zero", "the file: cannot read /dev/zero: it is not a regular file"},
      {folder.Path().string(), "the file: cannot read " + folder.Path().string() + ": it is a folder"},
      {folder.File("missing"), "the file: cannot read " + folder.File("missing") + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    try {
      ReadRegularFile(c.path, "the file", 100);
      ADD_FAILURE() << c.path << " was read";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  EXPECT_EQ(SizeText(kCertificateFileLimit), "1 MiB");
  EXPECT_EQ(SizeText(kCsvFileLimit), "16 MiB");
}

TEST(ToolPrintableText, ControlCharactersAndStrayBytesAreEscaped) {
  const struct {
    std::string text;
    std::string printed;
  } cases[] = {
      {"plain name-1.csr", "plain name-1.csr"},
      {"Иванова Анна", "Иванова Анна"},
      {"a\x1b[2Jb", "a\\x1b[2Jb"},
      {"title\x07", "title\\x07"},
      {"one\ntwo\r\tthree", R"(one\x0atwo\x0d\x09three)"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7f"},
      {"csi\xc2\x9b" "2J", "csi\\xc2\\x9b2J"},
      {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
      {"stray\xff\xd0", "stray\\xff\\xd0"},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.text), c.printed) << c.printed;
}

TEST(ToolPrintableText, JsonEscapesC1ControlsToo) {
  EXPECT_EQ(JsonString("csi\xc2\x9b" "2J \x1b"), R"("csi\u009b2J \u001b")");
  EXPECT_EQ(JsonString("Анна\xc2\xa0"), "\"Анна\xc2\xa0\"");
}

// A killed zt leaves its private folder behind; the next zt removes it, and only it.
TEST(ToolTemporaryFolders, OnlyUnlockedOldFoldersOfZtAreRemoved) {
  const test::TemporaryDirectory base;
  const auto makeFolder = [&](const std::string& name, bool old) {
    std::filesystem::create_directory(base.File(name));
    Put(base.File(name + "/output"), "request");
    if (!old) return;
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, base.File(name).c_str(), times, 0), 0);
  };
  makeFolder("zt.killed", true);
  makeFolder("zt.in_use", true);
  makeFolder("zt.recent", false);
  makeFolder("zt.not-ours-long", true);
  std::filesystem::create_directory(base.File("elsewhere"));
  std::filesystem::create_directory_symlink(base.File("elsewhere"), base.File("zt.linked"));
  const int holder = open(base.File("zt.in_use").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);

  RemoveAbandonedTemporaryFolders(base.Path().string());
  close(holder);
  EXPECT_EQ(Names(base.Path()),
            (std::vector<std::string>{"elsewhere", "zt.in_use", "zt.linked", "zt.not-ours-long", "zt.recent"}));
}

// Whether a descriptor of its own gets the folder's lock at once (none when the folder
// cannot be opened); the descriptor is closed again.
std::optional<bool> GetsLockThroughAnotherDescriptor(const std::string& folder) {
  const int other = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (other < 0) return std::nullopt;
  const bool locked = flock(other, LOCK_EX | LOCK_NB) == 0;
  close(other);
  return locked;
}

TEST(ToolTemporaryFolders, AFolderInUseIsLockedAndGoesWithItsObject) {
  std::string path;
  {
    const TemporaryFolder folder;
    path = folder.Path();
    const std::optional<bool> gotLock = GetsLockThroughAnotherDescriptor(path);
    ASSERT_TRUE(gotLock.has_value());
    EXPECT_FALSE(*gotLock);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace zt::tool
