// Locking a folder for one run.
#include "folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "printable_text.h"
#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

bool Lock(int descriptor, int how) {
  for (;;) {
    if (flock(descriptor, how) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

FolderLock::FolderLock(const std::string& folder)
    : descriptor_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (descriptor_ < 0)
    throw ToolFailure(TrFormat("cannot lock the folder %s: %s", folder.c_str(), std::strerror(errno)));
  if (Lock(descriptor_, LOCK_EX | LOCK_NB)) return;
  if (errno == EWOULDBLOCK) {
    std::fprintf(stderr, "zt: %s\n",
                 TrFormat("another zt run is using the folder %s; waiting for it to end", PrintableText(folder).c_str())
                     .c_str());
    std::fflush(stderr);
    if (Lock(descriptor_, LOCK_EX)) return;
  }
  const int error = errno;
  close(descriptor_);
  throw ToolFailure(TrFormat("cannot lock the folder %s: %s", folder.c_str(), std::strerror(error)));
}

FolderLock::~FolderLock() { close(descriptor_); }

}  // namespace zt::tool
