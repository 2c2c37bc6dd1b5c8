// The error log: time-stamped lines appended to "ztcore.log" in the current directory,
// the bare message on standard output (or standard error, as set). Logging never fails the operation that logs.
#include "runtime/error_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "runtime/error_codes.h"
#include "runtime/utf8_encoding.h"

namespace zt {
namespace {

constexpr const char* kLogFileName = "ztcore.log";
// Time stamp and message together; a longer line is cut to this many bytes.
constexpr std::size_t kLineLimit = 1024;
constexpr const char* kErrorLineFormat = "Error code= 0x%x (%s)\r\n";

void AppendToLogFile(const char* bytes, std::size_t length) noexcept {
  // Opened and closed per line; a file that cannot be opened loses the line. A symbolic
  // link in its place (someone's in a shared folder) is never followed.
  int file = open(kLogFileName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (file < 0) return;
  while (length > 0) {
    ssize_t written = write(file, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  close(file);
}

const char* LogOutputSetting() { return std::getenv("ZTCORE_LOG_OUTPUT"); }

// Null for "none": the file alone keeps the line.
std::FILE* LogStream() {
  const char* setting = LogOutputSetting();
  if (setting != nullptr && std::strcmp(setting, "none") == 0) return nullptr;
  return setting != nullptr && std::strcmp(setting, "stderr") == 0 ? stderr : stdout;
}

}  // namespace

bool LogOutputSettingValid() {
  const char* setting = LogOutputSetting();
  return setting == nullptr || *setting == '\0' || std::strcmp(setting, "stdout") == 0 ||
         std::strcmp(setting, "stderr") == 0 || std::strcmp(setting, "none") == 0;
}

void LogToFileV(const char* format, va_list arguments) {
  if (format == nullptr) return;
  char line[kLineLimit + 1] = {};
  platform::LocalDateTime now = platform::CurrentLocalTime();
  // The stamp is 20 bytes for a four-digit year, far below the limit.
  int stampLength = std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d:%02d ", now.year, now.month, now.day,
                                  now.hour, now.minute, now.second);
  if (stampLength < 0) return;
  auto used = static_cast<std::size_t>(stampLength);
  int messageLength = std::vsnprintf(line + used, sizeof line - used, format, arguments);
  if (messageLength < 0) return;
  used += static_cast<std::size_t>(messageLength);
  AppendToLogFile(line, used < kLineLimit ? used : kLineLimit);
}

void LogToFile(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  LogToFileV(format, arguments);
  va_end(arguments);
}

void LogMessage(unsigned level, const char* format, ...) {
  if (format == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  if ((level & kLogToFile) != 0) {
    va_list forFile;
    va_copy(forFile, arguments);
    LogToFileV(format, forFile);
    va_end(forFile);
  }
  if ((level & kLogToStandardOutput) != 0) {
    if (std::FILE* stream = LogStream()) std::vfprintf(stream, format, arguments);
  }
  va_end(arguments);
}

void LogErrorCode(unsigned code) {
  try {
    std::string description = EncodeUtf8(ErrorDescription(code));
    LogMessage(kLogEverywhere, kErrorLineFormat, code, description.c_str());
  } catch (...) {
    // Out of memory for the description: the line is lost, the caller goes on.
  }
}

void LogException(const ZtException* record) { LogErrorCode(record != nullptr ? record->code : LIBR_LIBRARY_ERROR); }

}  // namespace zt
