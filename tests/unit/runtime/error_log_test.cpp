// The error log: the line layout byte for byte, the level flags, the 1024-byte cut,
// appending, a log file that cannot be opened, and one that is a symbolic link. Each test runs in its own temporary
// current directory, where "ztcore.log" is written.
#include "runtime/error_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../common/temporary_directory.h"
#include "platform/platform.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"

namespace {

using namespace zt;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using zt::test::TemporaryDirectory;

constexpr std::size_t kStampLength = 20;

std::string LogFile() {
  std::ifstream in("ztcore.log", std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string Stamp(const platform::LocalDateTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

// Checks the time stamp at the start of a line: its shape and that it lies between the
// clock readings taken around the logging call.
void ExpectStamp(const std::string& line, const std::string& earliest, const std::string& latest) {
  ASSERT_GE(line.size(), kStampLength);
  std::string stamp = line.substr(0, kStampLength);
  const std::string shape = "dddd-dd-dd dd:dd:dd ";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd') {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
    } else {
      EXPECT_EQ(stamp[i], shape[i]) << stamp;
    }
  }
  EXPECT_LE(earliest, stamp);
  EXPECT_LE(stamp, latest);
}

struct ErrorLineCase {
  uint32_t code;
  std::string message;
};

TEST(ErrorLog, WritesOneStampedLinePerCodeAndTheBareMessageToStandardOutput) {
  TemporaryDirectory directory(true);
  const ErrorLineCase cases[] = {
      {LIBR_NOT_INITIALIZED, "Error code= 0x8000011 (Библиотека cryptoki не инициализирована.)\r\n"},
      {0xA0, "Error code= 0xa0 (Функции передан неверный ПИН-код)\r\n"},
      {LIBR_LIBRARY_ERROR, "Error code= 0x8000012 (Ошибка библиотеки.)\r\n"},
      {0x20, "Error code= 0x20 (CKR_DATA_INVALID)\r\n"},
      {0, "Error code= 0x0 (Функция выполнена успешно)\r\n"},
      {0xFFFFFFFF, "Error code= 0xffffffff (Ошибка библиотеки.)\r\n"},
  };
  std::size_t offset = 0;
  for (const auto& c : cases) {
    std::string earliest = Stamp(platform::CurrentLocalTime());
    CaptureStdout();
    ZtException record(c.code);
    LogException(&record);
    std::string printed = GetCapturedStdout();
    std::string latest = Stamp(platform::CurrentLocalTime());

    EXPECT_EQ(printed, c.message);
    std::string line = LogFile().substr(offset);
    ExpectStamp(line, earliest, latest);
    EXPECT_EQ(line.substr(kStampLength), c.message);
    offset += line.size();
  }
}

TEST(ErrorLog, WithoutARecordAndForAnyCodeTheLibraryErrorLineIsTheSame) {
  TemporaryDirectory directory(true);
  CaptureStdout();
  LogException(nullptr);
  LogErrorCode(LIBR_LIBRARY_ERROR);
  EXPECT_EQ(GetCapturedStdout(),
            "Error code= 0x8000012 (Ошибка библиотеки.)\r\nError code= 0x8000012 (Ошибка библиотеки.)\r\n");
  std::string log = LogFile();
  std::size_t lineLength = kStampLength + std::string("Error code= 0x8000012 (Ошибка библиотеки.)\r\n").size();
  ASSERT_EQ(log.size(), 2 * lineLength);
  EXPECT_EQ(log.substr(kStampLength, lineLength - kStampLength), log.substr(lineLength + kStampLength));
}

TEST(ErrorLog, LevelFlagsChooseTheFileAndStandardOutput) {
  struct Case {
    unsigned level;
    bool toFile;
    bool toOutput;
  } cases[] = {{0, false, false}, {1, true, false},  {2, false, true},
               {3, true, true},   {4, false, false}, {5, true, false}};
  for (const auto& c : cases) {
    TemporaryDirectory directory(true);
    CaptureStdout();
    LogMessage(c.level, "level %u\r\n", c.level);
    std::string printed = GetCapturedStdout();
    std::string expected = "level " + std::to_string(c.level) + "\r\n";
    EXPECT_EQ(printed, c.toOutput ? expected : "") << c.level;
    std::string log = LogFile();
    EXPECT_EQ(log.size() > kStampLength ? log.substr(kStampLength) : log, c.toFile ? expected : "") << c.level;
  }
}

TEST(ErrorLog, CutsTheLineAt1024Bytes) {
  struct Case {
    std::size_t messageLength;
    std::size_t lineLength;
  } cases[] = {{1003, 1023}, {1004, 1024}, {1005, 1024}, {5000, 1024}};
  for (const auto& c : cases) {
    TemporaryDirectory directory(true);
    std::string message(c.messageLength, 'm');
    LogToFile("%s", message.c_str());
    std::string log = LogFile();
    EXPECT_EQ(log.size(), c.lineLength) << c.messageLength;
    EXPECT_EQ(log.substr(kStampLength), message.substr(0, c.lineLength - kStampLength)) << c.messageLength;
  }
}

TEST(ErrorLog, AppendsToWhatIsThereAndFollowsTheCurrentDirectory) {
  TemporaryDirectory first(true);
  { std::ofstream("ztcore.log", std::ios::binary) << "earlier line\n"; }
  LogToFile("one\r\n");
  LogToFile("two\r\n");
  LogToFile(nullptr);
  std::string log = LogFile();
  ASSERT_EQ(log.size(), 13 + 2 * (kStampLength + 5));
  EXPECT_EQ(log.substr(0, 13), "earlier line\n");
  EXPECT_EQ(log.substr(13 + kStampLength, 5), "one\r\n");
  EXPECT_EQ(log.substr(13 + 2 * kStampLength + 5), "two\r\n");

  TemporaryDirectory second(true);
  LogToFile("three\r\n");
  EXPECT_EQ(LogFile().substr(kStampLength), "three\r\n");
  EXPECT_EQ(std::filesystem::file_size(first.Path() / "ztcore.log"), log.size());
}

TEST(ErrorLog, ALogFileThatCannotBeOpenedLosesOnlyTheLine) {
  TemporaryDirectory directory(true);
  struct Case {
    const char* name;
    void (*arrange)();
  } cases[] = {
      {"ztcore.log is a directory", [] { std::filesystem::create_directory("ztcore.log"); }},
      // Works for root too, who is not stopped by permissions.
      {"current directory removed",
       [] {
         std::filesystem::create_directory("gone");
         ASSERT_EQ(chdir("gone"), 0);
         std::filesystem::remove("../gone");
       }},
  };
  for (const auto& c : cases) {
    c.arrange();
    CaptureStdout();
    LogErrorCode(LIBR_FILE_ERROR);
    EXPECT_EQ(GetCapturedStdout(), "Error code= 0x8000014 (Ошибка обращения к файлу.)\r\n") << c.name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(directory.Path() / "ztcore.log"));
}

}  // namespace

TEST(ErrorLog, ASymbolicLinkInPlaceOfTheLogIsNeverFollowed) {
  TemporaryDirectory directory(true);
  { std::ofstream("victim", std::ios::binary) << "kept\n"; }
  for (const char* target : {"victim", "not-yet-there"}) {
    std::filesystem::remove("ztcore.log");
    std::filesystem::create_symlink(target, "ztcore.log");
    CaptureStdout();
    LogErrorCode(LIBR_FILE_ERROR);
    EXPECT_EQ(GetCapturedStdout(), "Error code= 0x8000014 (Ошибка обращения к файлу.)\r\n") << target;
    EXPECT_TRUE(std::filesystem::is_symlink("ztcore.log")) << target;
  }
  EXPECT_EQ(LogFile().size(), 0u);  // through the dangling link: nothing was made
  std::ifstream victim("victim", std::ios::binary);
  std::ostringstream content;
  content << victim.rdbuf();
  EXPECT_EQ(content.str(), "kept\n");
  EXPECT_FALSE(std::filesystem::exists("not-yet-there"));
}
