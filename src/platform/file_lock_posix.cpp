// Runtime folder and advisory file locks on POSIX. flock() locks belong to an open file,
// so two holders in one process exclude each other as two processes do, and the kernel
// drops a lock when its process dies, so a killed holder never blocks the others.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"

namespace zt::platform {
namespace {

// A folder the user owns and no one else can write to, made when missing.
bool IsPrivateFolder(const std::string& path, bool create) {
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string PrivateRuntimeDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime, false)) {
    std::string folder = std::string(runtime) + "/ztcore";
    if (IsPrivateFolder(folder, true)) return folder;
  }
  std::string fallback = "/tmp/ztcore-" + std::to_string(geteuid());
  return IsPrivateFolder(fallback, true) ? fallback : "";
}

int LockFileExclusively(const std::string& path) {
  int lock = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock < 0) return -1;
  while (flock(lock, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    close(lock);
    return -1;
  }
  return lock;
}

void ReleaseFileLock(int lock) noexcept {
  if (lock < 0) return;
  flock(lock, LOCK_UN);
  close(lock);
}

}  // namespace zt::platform
