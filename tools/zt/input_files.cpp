// Reading regular files within a limit.
#include "input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

// Owns an open file descriptor.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return descriptor_; }

 private:
  int descriptor_;
};

// Up to limit + 1 bytes, so that a file grown past the limit, or a stream, is noticed.
// False on a read error.
bool ReadUpTo(int descriptor, std::size_t limit, std::string& content) {
  char buffer[65536];
  while (content.size() <= limit) {
    const std::size_t wanted = std::min(sizeof buffer, limit + 1 - content.size());
    const ssize_t got = read(descriptor, buffer, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace

std::string SizeText(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0) {
    return TrFormat("%zu MiB", bytes >> 20);
  }
  return TrFormat("%zu bytes", bytes);
}

std::string ReadRegularFile(const std::string& path, const std::string& what, std::size_t limit) {
  const std::string limitText = SizeText(limit);
  const auto tooLarge = [&](const std::string& source) {
    return UsageError(TrFormat("%s: %s is larger than %s", what.c_str(), source.c_str(), limitText.c_str()));
  };
  const auto unreadable = [&](const std::string& problem) {
    return UsageError(TrFormat("%s: cannot read %s: %s", what.c_str(), path.c_str(), problem.c_str()));
  };
  std::string content;
  if (path == "-") {
    if (!ReadUpTo(STDIN_FILENO, limit, content))
      throw UsageError(TrFormat("%s: cannot read standard input", what.c_str()));
    if (content.size() > limit) throw tooLarge(Tr("standard input"));
    return content;
  }
  // Opened without waiting: a FIFO with no writer would block the open itself.
  const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.Get() < 0) throw unreadable(std::strerror(errno));
  struct stat status {};
  if (fstat(file.Get(), &status) != 0) throw unreadable(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) throw unreadable(Tr("it is a folder"));
  if (!S_ISREG(status.st_mode)) throw unreadable(Tr("it is not a regular file"));
  if (static_cast<std::size_t>(status.st_size) > limit) throw tooLarge(path);
  const int flags = fcntl(file.Get(), F_GETFL);
  if (flags < 0 || fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0 || !ReadUpTo(file.Get(), limit, content)) {
    throw unreadable(std::strerror(errno));
  }
  if (content.size() > limit) throw tooLarge(path);
  return content;
}

}  // namespace zt::tool
