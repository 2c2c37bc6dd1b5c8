// Every file zt writes into a folder: made without following a link at its name, filled
// while it has no name (O_TMPFILE, where the file system has it) or under a fresh
// temporary name opened with O_EXCL, and put in place only when complete, so that a kill
// or a full disk leaves the complete file, the one that was there, or none, and no
// temporary file. Whatever stands at the name and is not a regular file (a symbolic link,
// a FIFO, a device, a folder) is refused.
#pragma once

#include <string>
#include <string_view>

namespace zt::tool {

// ToolFailure "cannot write PATH: ..." unless the name is free or holds a regular file.
void CheckWritableTarget(const std::string& path);

// A new file for the name, empty and nameless until Publish. A regular file at the name
// is replaced and its permissions kept; a new one gets 0666 less the umask.
class OutputFile {
 public:
  // ToolFailure when the name holds something else, or no file can be made in its folder.
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // ToolFailure on a write error (a full disk); nothing is published then.
  void Write(std::string_view bytes);
  // Synced, then given its name in one step. Writes may go on after it (a summary that
  // grows line by line).
  void Publish();

 private:
  void Fail(const std::string& problem) const;

  std::string path_;
  std::string temporaryName_;  // "" for a nameless file, and once published
  int descriptor_ = -1;
  bool published_ = false;
};

// The whole content under the name, as above.
void ReplaceFile(const std::string& path, std::string_view content);

// True when the name (a container's, for its request file) names a file of its own inside
// a folder: not empty, no slash, no NUL, and not hidden (".", ".." and dot files refused).
bool UsableAsFileName(const std::string& name);

}  // namespace zt::tool
