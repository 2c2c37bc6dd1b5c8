// Whole files in and out for the certificate subcommands; "-" stands for standard input
// or standard output.
#pragma once

#include <string>

namespace zt::tool {

// The whole content of a regular file of at most 1 MiB (a certificate or a request); a
// UsageError naming the option or argument when it cannot be read.
std::string ReadWholeFile(const std::string& path, const std::string& what);

// Replaces the file as ReplaceFile does (complete or not at all, never through a link) or
// writes to standard output; ToolFailure when it cannot be written.
void WriteWholeFile(const std::string& path, const std::string& content);

}  // namespace zt::tool
