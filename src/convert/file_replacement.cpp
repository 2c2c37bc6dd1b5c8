// Writing a whole file so that a crash, a kill or a full disk never leaves it half written
// where the folder allows that, while the file named behaves as a file opened for writing
// would: a symbolic link is followed to the file it names, a hard-linked file or one in a
// folder that takes no new names is rewritten in place, and a file the caller may not write
// is refused.
//
// The complete new contents go into a temporary file in the target's own folder: an
// unnamed one (O_TMPFILE) that gets a name only once it is complete, or, where the file
// system has none, one whose name is no longer than the target's (a name that fits the
// folder at all fits then too). The temporary is then renamed over the target.
#include "convert/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <string>

#include "platform/platform.h"

namespace zt {
namespace {

// Owns an open file descriptor; -1 holds none.
class Descriptor {
 public:
  explicit Descriptor(int file = -1) : file_(file) {}
  ~Descriptor() {
    if (file_ >= 0) close(file_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return file_; }
  // Closes now: a failing close is a failed write.
  bool Close() {
    const int file = file_;
    file_ = -1;
    return close(file) == 0;
  }

 private:
  int file_;
};

constexpr int kMaxLinkHops = 40;  // the kernel's own limit
constexpr int kTemporaryNameAttempts = 32;
constexpr std::size_t kRandomNameSize = 16;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path of the file that opening the path for writing reaches: symbolic links are
// followed, also one that names a file not there yet. The path itself when it is no link.
std::string FileBehindLinks(std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::string target(4096, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(length));
    path = target.front() == '/' ? target : FolderOf(path).append("/").append(target);
  }
  return path;  // a loop of links: the open fails on it, as it would have
}

bool WriteFully(int file, const uint8_t* bytes, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    const ssize_t written = write(file, bytes + done, length - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<uint32_t>(written);
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  Descriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.Get() >= 0) fsync(directory.Get());
}

// Creates or truncates the file and writes it: the way for a device or a FIFO, a
// hard-linked file and a folder that takes no new name. A regular file is synced.
bool WriteInPlace(const std::string& target, const uint8_t* data, uint32_t length) {
  Descriptor file(open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666));
  if (file.Get() < 0) return false;
  struct stat status {};
  if (fstat(file.Get(), &status) != 0 || !WriteFully(file.Get(), data, length)) return false;
  if (S_ISREG(status.st_mode) && fsync(file.Get()) != 0) return false;
  return file.Close();
}

enum class Outcome { kWritten, kFailed, kNoTemporary };

// A temporary file in the target's folder: unnamed until complete, or named from the start.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& folder, const std::string& targetName, bool unnamed)
      : folder_(folder), targetName_(targetName) {
    if (unnamed) {
      file_ = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      return;
    }
    for (int attempt = 0; attempt < kTemporaryNameAttempts && file_ < 0; ++attempt) {
      std::string name = TemporaryNameFor(targetName);
      file_ = open(PathOf(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
      if (file_ >= 0) {
        name_ = std::move(name);
      } else if (errno != EEXIST) {
        break;
      }
    }
  }
  ~TemporaryFile() {
    if (file_ >= 0) close(file_);
    if (!name_.empty()) unlink(PathOf(name_).c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int Get() const { return file_; }

  // Puts the complete file in the target's place; false when it cannot.
  bool Commit(bool targetExists) {
    if (name_.empty() && !Name(targetExists)) return false;
    if (!name_.empty() && rename(PathOf(name_).c_str(), PathOf(targetName_).c_str()) != 0) return false;
    name_.clear();
    return true;
  }

 private:
  std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }

  // An unnamed file gets a name: the target's own when there is none yet (the link fails
  // rather than replace a file made meanwhile), otherwise a temporary one to rename.
  bool Name(bool targetExists) {
    if (!targetExists && Link(targetName_)) {
      targetName_.clear();
      return true;
    }
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
      std::string name = TemporaryNameFor(targetName_);
      if (Link(name)) {
        name_ = std::move(name);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  bool Link(const std::string& name) {
    const std::string descriptorPath = "/proc/self/fd/" + std::to_string(file_);
    return linkat(AT_FDCWD, descriptorPath.c_str(), AT_FDCWD, PathOf(name).c_str(), AT_SYMLINK_FOLLOW) == 0;
  }

  std::string folder_;
  std::string targetName_;  // cleared once the unnamed file took it
  std::string name_;        // the temporary's name while it has one
  int file_ = -1;
};

// existing: the target's status when it is there, else null.
Outcome WriteThroughTemporary(const std::string& target, const struct stat* existing, const uint8_t* data,
                              uint32_t length, bool unnamed) {
  const std::string folder = FolderOf(target);
  TemporaryFile temporary(folder, NameOf(target), unnamed);
  if (temporary.Get() < 0) return Outcome::kNoTemporary;
  if (existing != nullptr) {
    // The file that replaces it is the caller's file as before: its owner and permissions.
    const bool sameOwner = existing->st_uid == geteuid() && existing->st_gid == getegid();
    if ((!sameOwner && fchown(temporary.Get(), existing->st_uid, existing->st_gid) != 0) ||
        fchmod(temporary.Get(), existing->st_mode & 07777) != 0) {
      return Outcome::kNoTemporary;
    }
  }
  if (!WriteFully(temporary.Get(), data, length) || fsync(temporary.Get()) != 0) return Outcome::kFailed;
  if (!temporary.Commit(existing != nullptr)) return unnamed ? Outcome::kNoTemporary : Outcome::kFailed;
  SyncFolder(folder);
  return Outcome::kWritten;
}

}  // namespace

// A fresh name for a temporary beside the target, never longer than the target's name
// and never the target's name itself: a dot and random hexadecimal digits, cut to the
// target's length (no dot for names of one or two bytes, which "." and ".." would be).
std::string TemporaryNameFor(const std::string& targetName) {
  static const char kHex[] = "0123456789abcdef";
  uint8_t random[kRandomNameSize / 2];
  platform::FillRandom(random, sizeof random);
  std::string name = targetName.size() > 2 ? "." : "";
  for (uint8_t byte : random) {
    name += kHex[byte >> 4];
    name += kHex[byte & 15];
  }
  name.resize(std::min(name.size(), targetName.size()));
  if (!name.empty() && name == targetName) name.back() = name.back() == '0' ? '1' : '0';
  return name;
}

bool ReplaceWholeFile(const std::string& path, const uint8_t* data, uint32_t length) {
  const std::string target = FileBehindLinks(path);
  // A path that ends in a slash names no file to create: the open decides, as it would.
  if (NameOf(target).empty()) return WriteInPlace(target, data, length);
  struct stat existing {};
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists) {
    if (!S_ISREG(existing.st_mode)) return WriteInPlace(target, data, length);
    // May the caller write it? Opening it for writing says so without changing it.
    Descriptor writable(open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (writable.Get() < 0) return false;
    // Every name of a hard-linked file keeps seeing the new contents.
    if (existing.st_nlink > 1) return WriteInPlace(target, data, length);
  }
  const struct stat* status = exists ? &existing : nullptr;
  Outcome outcome = WriteThroughTemporary(target, status, data, length, /*unnamed=*/true);
  if (outcome == Outcome::kNoTemporary) outcome = WriteThroughTemporary(target, status, data, length, false);
  // A folder that takes no new name: the file is written where it is.
  if (outcome == Outcome::kNoTemporary) return WriteInPlace(target, data, length);
  return outcome == Outcome::kWritten;
}

}  // namespace zt
