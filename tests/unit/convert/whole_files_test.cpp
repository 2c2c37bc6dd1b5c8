// FileRead and FileWrite on real files in a temporary directory: contents, sizes,
// failure codes and their labels, and what is left behind after a failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../common/temporary_directory.h"
#include "api/errors/error_codes.h"
#include "convert/conversions.h"
#include "runtime/allocation_registry.h"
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
    uint8_t* bytes = FileRead(directory.File16("файл.bin").c_str(), &size);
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
  uint8_t* exact = FileRead(five16.c_str(), &size, 5);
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
