// FileRead and FileWrite: whole files in binary, named by UTF-16 paths opened as UTF-8.
// Reading refuses what is not a regular file before anything blocks on it; writing
// replaces the file atomically.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "api/errors/error_codes.h"
#include "convert/conversions.h"
#include "platform/platform.h"
#include "runtime/allocation_registry.h"
#include "runtime/utf8_encoding.h"
#include "runtime/zt_exception.h"

namespace zt {
namespace {

constexpr const char* kReadFailureLabel = "FileRead_CHAR*_ULONG*_CHAR*_ZtException";
constexpr const char* kWriteFailureLabel = "FileWrite_CHAR*_BYTE*_ULONG_CHAR*_ZtException";

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

// Owns an open file descriptor; -1 holds none.
class Descriptor {
 public:
  explicit Descriptor(int file) : file_(file) {}
  ~Descriptor() {
    if (file_ >= 0) close(file_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return file_; }

 private:
  int file_;
};

// Opened without waiting (a FIFO with no writer would block the open itself), then kept
// only when it is a regular file of at most the limit; reads block normally after that.
// -1 when the file is refused or cannot be opened.
int OpenRegularFile(const char16_t* path, uint32_t limit, uint32_t* size) {
  Descriptor file(open(EncodeUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.Get() < 0) return -1;
  struct stat status {};
  if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
      static_cast<uint64_t>(status.st_size) > limit) {
    return -1;
  }
  int flags = fcntl(file.Get(), F_GETFL);
  if (flags < 0 || fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return -1;
  *size = static_cast<uint32_t>(status.st_size);
  return dup(file.Get());
}

// Reads exactly size bytes; false on an error or an early end (the file shrank).
bool ReadFully(int file, uint8_t* into, uint32_t size) {
  uint32_t done = 0;
  while (done < size) {
    ssize_t got = read(file, into + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<uint32_t>(got);
  }
  return true;
}

bool WriteFully(int file, const uint8_t* bytes, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    ssize_t written = write(file, bytes + done, length - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<uint32_t>(written);
  }
  return true;
}

void WriteInPlace(const std::string& target, const void* data, uint32_t length) {
  OpenFile file(std::fopen(target.c_str(), "wb"));
  if (!file) ThrowFailure(LIBR_FILE_ERROR, kWriteFailureLabel);
  bool complete = std::fwrite(data, 1, length, file.get()) == length;
  // Buffered bytes reach the file only on close; a failing close is a failed write too.
  bool closed = std::fclose(file.release()) == 0;
  if (!complete || !closed) ThrowFailure(LIBR_FILE_ERROR, kWriteFailureLabel);
}

std::string TemporaryNameFor(const std::string& target) {
  static const char kHex[] = "0123456789abcdef";
  uint8_t random[8];
  platform::FillRandom(random, sizeof random);
  std::string name = target + ".tmp-";
  for (uint8_t byte : random) {
    name += kHex[byte >> 4];
    name += kHex[byte & 15];
  }
  return name;
}

// The rename itself made durable; a folder that cannot be synced only loses that.
void SyncFolderOf(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  Descriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.Get() >= 0) fsync(directory.Get());
}

}  // namespace

uint8_t* FileRead(const char16_t* path, uint32_t* size, uint32_t limit) {
  if (path == nullptr || size == nullptr) ThrowFailure(LIBR_ARGUMENTS_BAD, kReadFailureLabel);
  *size = 0xFFFFFFFF;
  uint32_t fileSize = 0;
  Descriptor file(OpenRegularFile(path, limit, &fileSize));
  if (file.Get() < 0) ThrowFailure(LIBR_FILE_ERROR, kReadFailureLabel);
  *size = fileSize;
  // Released again on a short read, so that a failed read leaves no block behind.
  TrackedArray<uint8_t> block(NewBytes(*size, "FileRead_CHAR*_ULONG*_CHAR*_BYTE"));
  if (!ReadFully(file.Get(), block.get(), *size)) {
    block.reset();
    ThrowFailure(LIBR_FILE_ERROR, kReadFailureLabel);
  }
  return block.release();
}

void FileWrite(const char16_t* path, const void* data, uint32_t length) {
  if (path == nullptr || data == nullptr) ThrowFailure(LIBR_FILE_ERROR, kWriteFailureLabel);
  const std::string target = EncodeUtf8(path);
  struct stat existing {};
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    // A device or a FIFO cannot be replaced: written as it is.
    WriteInPlace(target, data, length);
    return;
  }
  // Written whole under a temporary name in the same folder, then renamed over the target:
  // a kill or a full disk leaves the complete file, the one that was there, or none.
  const std::string temporary = TemporaryNameFor(target);
  bool written = false;
  {
    Descriptor file(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.Get() < 0) ThrowFailure(LIBR_FILE_ERROR, kWriteFailureLabel);
    // A file that was there keeps its permissions, as when it was rewritten in place.
    written = (!exists || fchmod(file.Get(), existing.st_mode & 07777) == 0) &&
              WriteFully(file.Get(), static_cast<const uint8_t*>(data), length) && fsync(file.Get()) == 0;
  }
  if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    ThrowFailure(LIBR_FILE_ERROR, kWriteFailureLabel);
  }
  SyncFolderOf(target);
}

}  // namespace zt
