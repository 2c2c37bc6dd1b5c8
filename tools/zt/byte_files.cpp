// Reading and writing whole files, or the standard streams.
#include "byte_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tool_errors.h"

namespace zt::tool {

std::string ReadWholeFile(const std::string& path, const std::string& what) {
  if (path == "-") {
    std::ostringstream content;
    content << std::cin.rdbuf();
    if (std::cin.bad()) throw UsageError(what + ": cannot read standard input");
    return content.str();
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) throw UsageError(what + ": cannot read " + path + ": " + std::strerror(errno));
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw UsageError(what + ": cannot read " + path);
  return content;
}

void WriteWholeFile(const std::string& path, const std::string& content) {
  if (path == "-") {
    if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() || std::fflush(stdout) != 0) {
      throw ToolFailure("cannot write to standard output");
    }
    return;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw ToolFailure("cannot write " + path + ": " + std::strerror(errno));
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  if (std::fclose(file) != 0 || !written) throw ToolFailure("cannot write " + path);
}

}  // namespace zt::tool
