// A private temporary folder (mode 0700, under TMPDIR or /tmp), removed with everything
// in it when the object goes: where zt lets the library write a file it then converts.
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

 private:
  std::string path_;
};

}  // namespace zt::tool
