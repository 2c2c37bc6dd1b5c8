// Whole files in and out for the certificate subcommands; "-" stands for standard input
// or standard output.
#pragma once

#include <string>

namespace zt::tool {

// The whole content; a UsageError naming the option or argument when it cannot be read.
std::string ReadWholeFile(const std::string& path, const std::string& what);

// Replaces the file (mode 0644 less the umask) or writes to standard output; ToolFailure
// when it cannot be written.
void WriteWholeFile(const std::string& path, const std::string& content);

}  // namespace zt::tool
