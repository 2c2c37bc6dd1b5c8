// A folder held by one zt run at a time (flock on the folder itself, so that no lock file
// is left in it): a second run on the same folder waits until the first one ends, and
// says so on standard error.
#pragma once

#include <string>

namespace zt::tool {

class FolderLock {
 public:
  // Blocks while another process holds the folder; ToolFailure when it cannot be locked.
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int descriptor_ = -1;
};

}  // namespace zt::tool
