// A private temporary folder (mode 0700, under TMPDIR or /tmp), removed with everything
// in it when the object goes: where zt lets the library write a file it then converts.
// The folder is held by an advisory lock for the life of the object. A zt that was killed
// cannot remove its folder, so every new one first removes the folders of zt's that are
// gone: the user's own `zt.*` folders whose lock nobody holds and that are older than a
// minute (a folder just made by mkdtemp is not locked yet).
#pragma once

#include <string>

namespace zt::tool {

class TemporaryFolder {
 public:
  // Throws ToolFailure when the folder cannot be made.
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int lockDescriptor_ = -1;
};

// Removes the folders left in `base` by zt's that were killed (see above); what cannot be
// examined or removed is left as it is.
void RemoveAbandonedTemporaryFolders(const std::string& base);

}  // namespace zt::tool
