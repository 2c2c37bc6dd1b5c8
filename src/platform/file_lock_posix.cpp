// Lock folders and advisory file locks on POSIX. flock() locks belong to an open file,
// so two holders in one process exclude each other as two processes do, and the kernel
// drops a lock when its process dies, so a killed holder never blocks the others.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"
#include "ztpkcs11_store_folder.h"

namespace zt::platform {
namespace {

// A folder the user owns and no one else can write to, made when missing.
bool IsPrivateFolder(const std::string& path, bool create) {
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A folder no one but its owner (the user, or root) may write to, and not a link: no one
// else can swap what lies inside it.
bool IsSafeParent(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return (info.st_uid == geteuid() || info.st_uid == 0) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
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

std::string LockDirectoryInHome(const std::string& home) {
  if (home.empty() || home[0] != '/' || !IsSafeParent(home)) return "";
  const std::string cache = home + "/.cache";
  if (!IsPrivateFolder(cache, true)) return "";
  const std::string folder = cache + "/ztcore";
  return IsPrivateFolder(folder, true) ? folder : "";
}

std::string UserLockDirectory() {
  // The effective user's home from the password database, whatever HOME says.
  std::string folder = LockDirectoryInHome(store_folder::PasswordHome(geteuid()));
  if (!folder.empty()) return folder;
  const std::string fallback = "/tmp/ztcore-" + std::to_string(geteuid());
  return IsPrivateFolder(fallback, true) ? fallback : "";
}

int LockFileExclusively(const std::string& path) {
  // The file is made readable by all, so that every user of a shared folder may open it
  // and take the same lock; one that cannot be written is locked through a reading handle.
  int lock = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (lock < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    lock = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  }
  if (lock < 0) return -1;
  struct stat info {};
  if (fstat(lock, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(lock);
    return -1;
  }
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
