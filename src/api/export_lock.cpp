// The process-wide export lock.
#include "api/export_lock.h"

#include <system_error>

namespace zt {
namespace {

// Constant-initialised and never destroyed, so that it is usable from the first export to
// the finalisation at exit, whatever the order of static teardown.
std::recursive_mutex& TheExportMutex() {
  static auto* mutex = new std::recursive_mutex;  // NOLINT(cppcoreguidelines-owning-memory): lives to the end of the process
  return *mutex;
}

}  // namespace

ExportLock::ExportLock() noexcept {
  // lock() fails only when the recursion depth is exhausted; the export then runs as it
  // did before the lock existed rather than failing.
  try {
    TheExportMutex().lock();
    held_ = true;
  } catch (const std::system_error&) {
  }
}

ExportLock::~ExportLock() {
  if (held_) TheExportMutex().unlock();
}

}  // namespace zt
