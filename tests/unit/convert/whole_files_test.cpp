// FileRead and FileWrite on real files in a temporary directory: contents, sizes,
// failure codes and their labels, and what is left behind after a failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../common/temporary_directory.h"
#include "convert/conversions.h"
#include "convert/file_replacement.h"
#include "runtime/allocation_registry.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"

namespace {

using namespace zt;
using zt::test::TemporaryDirectory;

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Runs the call, expecting a failure record; returns its code after checking the
// record's label and that the last error code matches. The record is released.
template <typename Call>
uint32_t FailureOf(Call call, const std::string& label) {
  try {
    call();
  } catch (ZtException* record) {
    uint32_t code = record->code;
    EXPECT_EQ(LastErrorCode(), code);
    EXPECT_EQ(RegistryTagOf(record).value_or("").rfind("mem#" + label + "#", 0), 0u);
    DeleteException(record);
    return code;
  }
  ADD_FAILURE() << "no failure";
  return 0;
}

const std::string kReadLabel = "FileRead_CHAR*_ULONG*_CHAR*_ZtException";
const std::string kWriteLabel = "FileWrite_CHAR*_BYTE*_ULONG_CHAR*_ZtException";

TEST(FileRead, ReturnsTheWholeFileExactlyAsStored) {
  TemporaryDirectory directory;
  const std::string contents[] = {"", std::string("\r\n\0\x1A\xFF", 5), std::string(70000, 'x')};
  for (const auto& content : contents) {
    WriteFile(directory.File("файл.bin"), content);
    uint32_t size = 0;
    std::size_t before = RegistryEntryCount();
    uint8_t* bytes = FileRead(directory.File16("файл.bin").c_str(), &size).release();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, content.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), content);
    EXPECT_EQ(RegistryTagOf(bytes).value_or("").rfind("mem#FileRead_CHAR*_ULONG*_CHAR*_BYTE#", 0), 0u);
    EXPECT_EQ(RegistryEntryCount(), before + 1);
    DeleteArray(bytes);
  }
}

TEST(FileRead, FailuresLeaveNoBlockAndSayWhatWentWrong) {
  TemporaryDirectory directory;
  std::u16string path = directory.File16("present");
  WriteFile(directory.File("present"), "data");
  // A sparse file of 4 GiB: its size does not fit the 32-bit size.
  {
    int descriptor = open(directory.File("huge").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, off_t{1} << 32), 0);
    close(descriptor);
  }
  struct Case {
    const char* name;
    std::u16string path;
    bool passSize;
    uint32_t code;
    uint32_t sizeAfter;
  } cases[] = {
      {"null path", u"", true, LIBR_ARGUMENTS_BAD, 7},
      {"null size", path, false, LIBR_ARGUMENTS_BAD, 7},
      {"missing file", directory.File16("missing"), true, LIBR_FILE_ERROR, 0xFFFFFFFF},
      {"directory", directory.Path().u16string(), true, LIBR_FILE_ERROR, 0xFFFFFFFF},
      {"4 GiB file", directory.File16("huge"), true, LIBR_FILE_ERROR, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    uint32_t size = 7;
    std::size_t before = RegistryEntryCount();
    const char16_t* pathArgument = c.path.empty() ? nullptr : c.path.c_str();
    uint32_t code = FailureOf([&] { FileRead(pathArgument, c.passSize ? &size : nullptr); }, kReadLabel);
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(size, c.sizeAfter) << c.name;
    EXPECT_EQ(RegistryEntryCount(), before) << c.name;
  }
}

TEST(FileRead, AShortReadFailsAndReleasesItsBlock) {
  // sysfs files claim a size of a page and deliver a few bytes.
  const std::string path = "/sys/devices/system/cpu/online";
  std::ifstream probe(path, std::ios::binary | std::ios::ate);
  if (!probe || probe.tellg() <= static_cast<std::streamoff>(ReadFile(path).size())) {
    GTEST_SKIP() << "no file whose size exceeds its contents";
  }
  uint32_t size = 0;
  std::size_t before = RegistryEntryCount();
  std::u16string path16(path.begin(), path.end());
  EXPECT_EQ(FailureOf([&] { FileRead(path16.c_str(), &size); }, kReadLabel), LIBR_FILE_ERROR);
  EXPECT_EQ(size, static_cast<uint32_t>(probe.tellg()));
  EXPECT_EQ(RegistryEntryCount(), before);
}

TEST(FileRead, RefusesWhatIsNotARegularFileOrTooLargeBeforeReadingIt) {
  TemporaryDirectory directory;
  const std::string fifo = directory.File("certificate.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteFile(directory.File("five.bin"), "12345");
  const std::u16string fifo16 = directory.File16("certificate.fifo");
  const std::u16string five16 = directory.File16("five.bin");
  // A FIFO without a writer would block an ordinary open for ever: the alarm ends the
  // test program instead.
  alarm(20);
  uint32_t size = 0;
  std::size_t before = RegistryEntryCount();
  EXPECT_EQ(FailureOf([&] { FileRead(fifo16.c_str(), &size); }, kReadLabel), LIBR_FILE_ERROR);
  EXPECT_EQ(FailureOf([&] { FileRead(u"/dev/zero", &size); }, kReadLabel), LIBR_FILE_ERROR);
  EXPECT_EQ(FailureOf([&] { FileRead(five16.c_str(), &size, 4); }, kReadLabel), LIBR_FILE_ERROR);
  alarm(0);
  EXPECT_EQ(RegistryEntryCount(), before);
  uint8_t* exact = FileRead(five16.c_str(), &size, 5).release();
  EXPECT_EQ(size, 5u);
  DeleteArray(exact);
}

TEST(FileWrite, AFailedWriteLeavesTheFileThatWasThereOrNoneAndNoTemporaryFile) {
  TemporaryDirectory directory;
  const std::string old = directory.File("old.req");
  WriteFile(old, "the complete old request");
  ASSERT_EQ(chmod(old.c_str(), 0640), 0);
  const std::u16string old16 = directory.File16("old.req");
  const std::u16string new16 = directory.File16("new.req");
  // A child whose files may not grow past 100 bytes, as on a disk that is full.
  pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(4096, 'x');
    int failures = 0;
    for (const std::u16string* path : {&old16, &new16}) {
      try {
        FileWrite(path->c_str(), big.data(), static_cast<uint32_t>(big.size()));
      } catch (ZtException* record) {
        failures += record->code == LIBR_FILE_ERROR ? 1 : 0;
      }
    }
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(ReadFile(old), "the complete old request");
  EXPECT_FALSE(std::ifstream(directory.File("new.req")).good());
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory.Path())) ++entries;
  EXPECT_EQ(entries, 1u);
  // A rewritten file keeps its permissions.
  FileWrite(old16.c_str(), "new", 3);
  EXPECT_EQ(ReadFile(old), "new");
  struct stat info {};
  ASSERT_EQ(stat(old.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(FileWrite, CreatesOrTruncatesAndWritesTheBytesUnchanged) {
  TemporaryDirectory directory;
  std::string path = directory.File("запрос.req");
  const std::string data = std::string("line\r\nnext\n\0end", 15);
  FileWrite(directory.File16("запрос.req").c_str(), data.data(), static_cast<uint32_t>(data.size()));
  EXPECT_EQ(ReadFile(path), data);
  FileWrite(directory.File16("запрос.req").c_str(), "ab", 2);
  EXPECT_EQ(ReadFile(path), "ab");
  FileWrite(directory.File16("запрос.req").c_str(), "", 0);
  EXPECT_TRUE(std::ifstream(path).good());
  EXPECT_EQ(ReadFile(path), "");
}

TEST(FileWrite, FailuresAllCarryTheFileErrorCode) {
  TemporaryDirectory directory;
  std::u16string path = directory.File16("out");
  struct Case {
    const char* name;
    const char16_t* path;
    const void* data;
  } cases[] = {
      {"null path", nullptr, "x"},
      {"null data", path.c_str(), nullptr},
      {"missing directory", u"/nonexistent-ztcore-directory/out", "x"},
  };
  for (const auto& c : cases) {
    std::size_t before = RegistryEntryCount();
    EXPECT_EQ(FailureOf([&] { FileWrite(c.path, c.data, 1); }, kWriteLabel), LIBR_FILE_ERROR) << c.name;
    EXPECT_EQ(RegistryEntryCount(), before) << c.name;
  }
  std::u16string directoryPath = directory.Path().u16string();
  EXPECT_EQ(FailureOf([&] { FileWrite(directoryPath.c_str(), "x", 1); }, kWriteLabel), LIBR_FILE_ERROR);
}

TEST(FileWrite, AWriteThatCannotCompleteFails) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(FailureOf([] { FileWrite(u"/dev/full", "x", 1); }, kWriteLabel), LIBR_FILE_ERROR);
}

}  // namespace

namespace {

using namespace zt;
using zt::test::TemporaryDirectory;

std::size_t EntriesIn(const std::filesystem::path& folder) {
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
  return entries;
}

ino_t InodeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

constexpr int kWritten = 0;
constexpr int kFileError = 1;
constexpr int kNoOrdinaryUser = 77;

// FileWrite in a child that runs as an ordinary user (nobody); the test suite runs as
// root, whom no permission stops. kWritten, kFileError, or kNoOrdinaryUser when the
// child cannot become that user.
int WriteAsOrdinaryUser(const std::u16string& path, const std::string& bytes) {
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 || geteuid() == 0) {
      _exit(kNoOrdinaryUser);
    }
    try {
      FileWrite(path.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()));
    } catch (ZtException* record) {
      _exit(record->code == LIBR_FILE_ERROR ? kFileError : 2);
    }
    _exit(kWritten);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(FileWrite, NamesUpToTheLongestAFolderTakesAreCreatedAndReplaced) {
  TemporaryDirectory directory;
  for (std::size_t length = 235; length <= 255; ++length) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    FileWrite(directory.File16(name).c_str(), "first", 5);
    EXPECT_EQ(ReadFile(directory.File(name)), "first");
    FileWrite(directory.File16(name).c_str(), "second", 6);
    EXPECT_EQ(ReadFile(directory.File(name)), "second");
    EXPECT_EQ(EntriesIn(directory.Path()), length - 234);
  }
  // Names of one and two bytes get temporaries of their own length.
  for (const char* name : {"a", "ab", "abc"}) {
    FileWrite(directory.File16(name).c_str(), "x", 1);
    FileWrite(directory.File16(name).c_str(), "yz", 2);
    EXPECT_EQ(ReadFile(directory.File(name)), "yz") << name;
  }
  EXPECT_EQ(EntriesIn(directory.Path()), 21u + 3u);
}

TEST(FileWrite, ASymbolicLinkWritesTheFileItNamesInThatFilesFolder) {
  TemporaryDirectory directory;
  std::filesystem::create_directory(directory.Path() / "real");
  std::filesystem::create_directory(directory.Path() / "links");
  const std::string target = directory.File("real/request.req");
  WriteFile(target, "old");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(symlink("../real/request.req", directory.File("links/relative").c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), directory.File("links/absolute").c_str()), 0);
  ASSERT_EQ(symlink("relative", directory.File("links/chained").c_str()), 0);
  ASSERT_EQ(symlink("../real/new.req", directory.File("links/dangling").c_str()), 0);
  const struct {
    const char* link;
    const char* file;
  } cases[] = {{"links/relative", "real/request.req"},
               {"links/absolute", "real/request.req"},
               {"links/chained", "real/request.req"},
               {"links/dangling", "real/new.req"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string contents = std::string("through ") + c.link;
    FileWrite(directory.File16(c.link).c_str(), contents.data(), static_cast<uint32_t>(contents.size()));
    EXPECT_TRUE(std::filesystem::is_symlink(directory.File(c.link)));
    EXPECT_EQ(ReadFile(directory.File(c.file)), contents);
  }
  struct stat status {};
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(EntriesIn(directory.Path() / "links"), 4u);
  EXPECT_EQ(EntriesIn(directory.Path() / "real"), 2u);
}

TEST(FileWrite, AHardLinkedFileIsRewrittenInPlaceForEveryName) {
  TemporaryDirectory directory;
  const std::string first = directory.File("first.req");
  const std::string second = directory.File("second.req");
  WriteFile(first, "old contents");
  ASSERT_EQ(link(first.c_str(), second.c_str()), 0);
  const ino_t inode = InodeOf(first);
  FileWrite(directory.File16("first.req").c_str(), "new", 3);
  EXPECT_EQ(ReadFile(first), "new");
  EXPECT_EQ(ReadFile(second), "new");
  EXPECT_EQ(InodeOf(first), inode);
  EXPECT_EQ(InodeOf(second), inode);
  EXPECT_EQ(EntriesIn(directory.Path()), 2u);
}

TEST(FileWrite, AFileTheCallerMayNotWriteIsRefusedAndLeftAsItWas) {
  TemporaryDirectory directory;
  ASSERT_EQ(chmod(directory.Path().c_str(), 0777), 0);  // the folder would take a new name
  const std::string path = directory.File("read-only.req");
  WriteFile(path, "kept");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const int outcome = WriteAsOrdinaryUser(directory.File16("read-only.req"), "replaced");
  if (outcome == kNoOrdinaryUser) GTEST_SKIP() << "cannot run a child as an ordinary user (nobody)";
  EXPECT_EQ(outcome, kFileError);
  EXPECT_EQ(ReadFile(path), "kept");
  EXPECT_EQ(EntriesIn(directory.Path()), 1u);
}

TEST(FileWrite, AWritableFileInAFolderThatTakesNoNewNameIsRewrittenInPlace) {
  TemporaryDirectory directory;
  const std::string path = directory.File("writable.req");
  WriteFile(path, "old contents");
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  const ino_t inode = InodeOf(path);
  ASSERT_EQ(chmod(directory.Path().c_str(), 0555), 0);
  const int outcome = WriteAsOrdinaryUser(directory.File16("writable.req"), "new");
  if (outcome == kNoOrdinaryUser) GTEST_SKIP() << "cannot run a child as an ordinary user (nobody)";
  EXPECT_EQ(outcome, kWritten);
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(InodeOf(path), inode);
  // A new file cannot be made there, as before.
  EXPECT_EQ(WriteAsOrdinaryUser(directory.File16("new.req"), "x"), kFileError);
  EXPECT_EQ(EntriesIn(directory.Path()), 1u);
}

TEST(FileWrite, AProcessKilledWhileWritingLeavesTheOldFileAndNothingElse) {
  TemporaryDirectory directory;
  const int probe = open(directory.Path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  const bool unnamedTemporaries = probe >= 0;
  if (probe >= 0) close(probe);
  const std::string old = directory.File("old.req");
  WriteFile(old, "the complete old request");
  for (const std::string name : {"old.req", "new.req"}) {
    SCOPED_TRACE(name);
    // Past 100 bytes a write kills the process (SIGXFSZ), as a kill in the middle would.
    const pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_DFL);
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      rlimit limit{100, 100};
      setrlimit(RLIMIT_FSIZE, &limit);
      const std::string big(4096, 'x');
      try {
        FileWrite(directory.File16(name).c_str(), big.data(), static_cast<uint32_t>(big.size()));
      } catch (ZtException*) {
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFile(old), "the complete old request");
    // Only an unnamed temporary leaves nothing behind; a named one stays where the file
    // system has none.
    if (unnamedTemporaries) {
      EXPECT_EQ(EntriesIn(directory.Path()), 1u);
    }
  }
  if (!unnamedTemporaries) GTEST_SKIP() << "the temporary folder's file system makes no unnamed files (O_TMPFILE)";
}

}  // namespace

namespace {

TEST(TemporaryNameFor, IsNeverLongerThanTheTargetsNameNorTheNameItselfNorADotName) {
  for (std::size_t length = 1; length <= 255; ++length) {
    const std::string target(length, 'a');
    for (int draw = 0; draw < 8; ++draw) {
      const std::string name = zt::TemporaryNameFor(target);
      EXPECT_FALSE(name.empty());
      EXPECT_LE(name.size(), target.size());
      EXPECT_NE(name, target);
      EXPECT_NE(name, ".");
      EXPECT_NE(name, "..");
      EXPECT_EQ(name.find('/'), std::string::npos);
    }
  }
  // Long enough names get a hidden name of a dot and sixteen random digits.
  EXPECT_EQ(zt::TemporaryNameFor(std::string(255, 'n')).size(), 17u);
  EXPECT_EQ(zt::TemporaryNameFor(std::string(255, 'n')).front(), '.');
}

}  // namespace
