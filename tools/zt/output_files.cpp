// Writing files without following links, complete or not at all.
#include "output_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME.tmp-<16 hex digits>" beside the target: hidden, and not guessable by another user.
std::string TemporaryNameFor(const std::string& path) {
  static const char kHex[] = "0123456789abcdef";
  unsigned char random[8] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    throw ToolFailure(TrFormat("cannot write %s: %s", path.c_str(), Tr("no random numbers for a temporary name")));
  }
  std::string folder = FolderOf(path);
  std::string name = (folder == "/" ? "" : folder) + "/." + BaseNameOf(path) + ".tmp-";
  for (const unsigned char byte : random) {
    name += kHex[byte >> 4];
    name += kHex[byte & 15];
  }
  return name;
}

// A linkable nameless file needs O_TMPFILE in the folder's file system and /proc to
// give it a name; -1 when either is missing.
int OpenNamelessFile(const std::string& folder) {
  if (access("/proc/self/fd", X_OK) != 0) return -1;
  return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

std::string ProcPathOf(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

void SyncFolder(const std::string& folder) {
  const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return;
  fsync(directory);
  close(directory);
}

}  // namespace

void CheckWritableTarget(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return;
    throw ToolFailure(TrFormat("cannot write %s: %s", path.c_str(), std::strerror(errno)));
  }
  if (S_ISLNK(status.st_mode)) {
    throw ToolFailure(TrFormat("cannot write %s: %s", path.c_str(),
                               Tr("it is a symbolic link, and zt does not write through links")));
  }
  if (!S_ISREG(status.st_mode))
    throw ToolFailure(TrFormat("cannot write %s: %s", path.c_str(), Tr("it is not a regular file")));
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  CheckWritableTarget(path_);
  struct stat existing {};
  const bool replaces = lstat(path_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  descriptor_ = OpenNamelessFile(FolderOf(path_));
  if (descriptor_ < 0) {
    for (int attempt = 0; attempt < 8 && descriptor_ < 0; ++attempt) {
      temporaryName_ = TemporaryNameFor(path_);
      descriptor_ = open(temporaryName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (descriptor_ < 0 && errno != EEXIST) break;
    }
    if (descriptor_ < 0) {
      temporaryName_.clear();
      Fail(std::strerror(errno));
    }
  }
  // A file that was there keeps its permissions, as when it was rewritten in place.
  if (replaces && fchmod(descriptor_, existing.st_mode & 07777) != 0) Fail(std::strerror(errno));
}

OutputFile::~OutputFile() {
  if (descriptor_ >= 0) close(descriptor_);
  if (!published_ && !temporaryName_.empty()) unlink(temporaryName_.c_str());
}

void OutputFile::Fail(const std::string& problem) const {
  throw ToolFailure(TrFormat("cannot write %s: %s", path_.c_str(), problem.c_str()));
}

void OutputFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) Fail(written < 0 ? std::strerror(errno) : "nothing written");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void OutputFile::Publish() {
  if (published_) return;
  if (fsync(descriptor_) != 0) Fail(std::strerror(errno));
  CheckWritableTarget(path_);
  if (temporaryName_.empty()) {
    // A free name takes the file in one step; a taken one gets it through a temporary
    // name and a rename, which replaces whatever stands there without following it.
    if (linkat(AT_FDCWD, ProcPathOf(descriptor_).c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      published_ = true;
      SyncFolder(FolderOf(path_));
      return;
    }
    if (errno != EEXIST) Fail(std::strerror(errno));
    for (int attempt = 0; attempt < 8; ++attempt) {
      const std::string name = TemporaryNameFor(path_);
      if (linkat(AT_FDCWD, ProcPathOf(descriptor_).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporaryName_ = name;
        break;
      }
      if (errno != EEXIST) Fail(std::strerror(errno));
    }
    if (temporaryName_.empty()) Fail("no free temporary name");
  }
  if (rename(temporaryName_.c_str(), path_.c_str()) != 0) Fail(std::strerror(errno));
  published_ = true;
  SyncFolder(FolderOf(path_));
}

void ReplaceFile(const std::string& path, std::string_view content) {
  OutputFile file(path);
  file.Write(content);
  file.Publish();
}

bool UsableAsFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
         name.front() != '.';
}

}  // namespace zt::tool
