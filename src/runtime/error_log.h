// The error log: one time-stamped line per caught failure appended to
// "ztcore.log" in the current directory, and the same message on standard output.
#pragma once

#include <cstdarg>

#include "runtime/zt_exception.h"

namespace zt {

// Level flags of LogMessage; the library always logs with both.
enum LogLevel : unsigned {
  kLogToFile = 1,
  kLogToStandardOutput = 2,
  kLogEverywhere = kLogToFile | kLogToStandardOutput,
};

// printf-style; the file gets "YYYY-MM-DD hh:mm:ss " + message (cut at 1024 bytes),
// standard output the message alone. Never fails: a file that cannot be opened loses the line.
void LogMessage(unsigned level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogToFile(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogToFileV(const char* format, va_list arguments);

// "Error code= 0x%x (<description>)\r\n" for the record's code, or 0x8000012 without a record.
void LogException(const ZtException* record);
// The same line for any code (the catch-all clauses log 0x8000012 this way).
void LogErrorCode(unsigned code);

// The setting ZTCORE_LOG_OUTPUT: unset or "stdout" (the message goes to standard output),
// "stderr" (a tool whose standard output carries only its results), or "none" (the file
// alone: a tool that prints its own message for the failure). False for any other value.
bool LogOutputSettingValid();

}  // namespace zt
