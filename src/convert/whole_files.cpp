// FileRead and FileWrite: whole files in binary, named by UTF-16 paths opened as UTF-8.
// Reading refuses what is not a regular file before anything blocks on it; writing
// replaces the file durably (file_replacement.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "convert/conversions.h"
#include "convert/file_replacement.h"
#include "runtime/allocation_registry.h"
#include "runtime/error_codes.h"
#include "runtime/utf8_encoding.h"
#include "runtime/zt_exception.h"

namespace zt {
namespace {

constexpr const char* kReadFailureLabel = "FileRead_CHAR*_ULONG*_CHAR*_ZtException";
constexpr const char* kWriteFailureLabel = "FileWrite_CHAR*_BYTE*_ULONG_CHAR*_ZtException";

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

}  // namespace

TrackedArray<uint8_t> FileRead(const char16_t* path, uint32_t* size, uint32_t limit) {
  if (path == nullptr || size == nullptr) ThrowFailure(LIBR_ARGUMENTS_BAD, kReadFailureLabel);
  *size = 0xFFFFFFFF;
  uint32_t fileSize = 0;
  Descriptor file(OpenRegularFile(path, limit, &fileSize));
  if (file.Get() < 0) ThrowFailure(LIBR_FILE_ERROR, kReadFailureLabel);
  *size = fileSize;
  // Released again on a short read, so that a failed read leaves no block behind.
  TrackedArray<uint8_t> block = NewBytes(*size, "FileRead_CHAR*_ULONG*_CHAR*_BYTE");
  if (!ReadFully(file.Get(), block.get(), *size)) {
    block.reset();
    ThrowFailure(LIBR_FILE_ERROR, kReadFailureLabel);
  }
  return block;
}

void FileWrite(const char16_t* path, const void* data, uint32_t length) {
  if (path == nullptr || data == nullptr) ThrowFailure(LIBR_FILE_ERROR, kWriteFailureLabel);
  if (!ReplaceWholeFile(EncodeUtf8(path), static_cast<const uint8_t*>(data), length)) {
    ThrowFailure(LIBR_FILE_ERROR, kWriteFailureLabel);
  }
}

}  // namespace zt
