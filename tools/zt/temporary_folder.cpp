// The private temporary folder.
#include "temporary_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tool_errors.h"

namespace zt::tool {

TemporaryFolder::TemporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zt.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    throw ToolFailure("cannot make a temporary folder in " + pattern.substr(0, pattern.size() - 10) + ": " +
                      std::strerror(errno));
  }
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace zt::tool
