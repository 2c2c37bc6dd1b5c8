// The private temporary folder, and the removal of those that killed zt's left behind.
#include "temporary_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

constexpr char kPrefix[] = "zt.";
constexpr size_t kRandomPart = 6;  // mkdtemp's XXXXXX
constexpr time_t kAbandonedAfterSeconds = 60;

std::string TemporaryBase() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && *base != '\0' ? base : "/tmp";
}

bool NamedLikeOurs(const char* name) {
  return std::strncmp(name, kPrefix, sizeof kPrefix - 1) == 0 && std::strlen(name) == sizeof kPrefix - 1 + kRandomPart;
}

// A folder of this user's, opened without following a link, or -1.
int OpenOwnFolder(int baseDescriptor, const char* name) {
  const int descriptor = openat(baseDescriptor, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || status.st_uid != geteuid()) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

bool Abandoned(int folderDescriptor) {
  struct stat status {};
  if (fstat(folderDescriptor, &status) != 0) return false;
  if (std::time(nullptr) - status.st_mtime < kAbandonedAfterSeconds) return false;
  return flock(folderDescriptor, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

void RemoveAbandonedTemporaryFolders(const std::string& base) {
  DIR* listing = opendir(base.c_str());
  if (listing == nullptr) return;
  const int baseDescriptor = dirfd(listing);
  // cppcheck-suppress readdirCalled ; one thread reads this listing, and readdir_r is deprecated in glibc
  while (const dirent* entry = readdir(listing)) {
    if (!NamedLikeOurs(entry->d_name)) continue;
    const int folder = OpenOwnFolder(baseDescriptor, entry->d_name);
    if (folder < 0) continue;
    // The lock is held while the folder goes, so no zt can take the folder meanwhile.
    if (Abandoned(folder)) {
      std::error_code ignored;
      std::filesystem::remove_all(base + "/" + entry->d_name, ignored);
    }
    close(folder);
  }
  closedir(listing);
}

TemporaryFolder::TemporaryFolder() {
  const std::string base = TemporaryBase();
  RemoveAbandonedTemporaryFolders(base);
  std::string pattern = base + "/" + kPrefix + std::string(kRandomPart, 'X');
  if (mkdtemp(pattern.data()) == nullptr) {
    throw ToolFailure(TrFormat("cannot make a temporary folder in %s: %s", base.c_str(), std::strerror(errno)));
  }
  path_ = pattern;
  lockDescriptor_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (lockDescriptor_ >= 0) flock(lockDescriptor_, LOCK_EX);
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  if (lockDescriptor_ >= 0) close(lockDescriptor_);
}

}  // namespace zt::tool
