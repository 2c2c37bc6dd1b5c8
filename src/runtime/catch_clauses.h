// The catch clauses every export and internal step ends with: a ZtException record
// is logged and released; anything else is logged as 0x8000012, which also
// becomes the last error code. Nothing escapes.
#pragma once

#include <utility>

#include "runtime/error_codes.h"
#include "runtime/error_log.h"
#include "runtime/zt_exception.h"

namespace zt {

// Logs and releases a caught record.
inline void ReportCaughtRecord(ZtException* record) noexcept {
  try {
    LogException(record);
  } catch (...) {
  }
  try {
    DeleteException(record);
  } catch (...) {
  }
}

// Logs an unexpected failure and makes it the last error code.
inline void ReportUnexpectedFailure() noexcept {
  try {
    LogErrorCode(LIBR_LIBRARY_ERROR);
  } catch (...) {
  }
  SetLastErrorCode(LIBR_LIBRARY_ERROR);
}

// Runs the body under the catch clauses; true when it returned normally.
template <typename Body>
bool RunWithCatchClauses(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (ZtException* record) {
    ReportCaughtRecord(record);
  } catch (...) {
    ReportUnexpectedFailure();
  }
  return false;
}

}  // namespace zt
