// Reading and writing whole files, or the standard streams.
#include "byte_files.h"

#include <cstdio>

#include "input_files.h"
#include "output_files.h"
#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {

std::string ReadWholeFile(const std::string& path, const std::string& what) {
  return ReadRegularFile(path, what, kCertificateFileLimit);
}

void WriteWholeFile(const std::string& path, const std::string& content) {
  if (path == "-") {
    if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() || std::fflush(stdout) != 0) {
      throw ToolFailure(Tr("cannot write to standard output"));
    }
    return;
  }
  ReplaceFile(path, content);
}

}  // namespace zt::tool
