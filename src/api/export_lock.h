// One export at a time in the process: every export that reads or changes the library's
// state (the module flag, the host and its sessions, the token) holds this lock for its
// whole run, so calls that overlap from several threads run one after the other, as a
// single thread would make them. The lock is recursive, so that a module calling back into
// the library from inside an export goes on as before. GetErrorCode and
// GetErrorDescription take no lock: they read one atomic code and constant texts.
#pragma once

#include <mutex>

namespace zt {

class ExportLock {
 public:
  ExportLock() noexcept;
  ~ExportLock();
  ExportLock(const ExportLock&) = delete;
  ExportLock& operator=(const ExportLock&) = delete;

 private:
  bool held_ = false;
};

}  // namespace zt
