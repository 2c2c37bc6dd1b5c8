// Every file zt reads: a regular file (or standard input for "-") of at most a stated
// size. A device or a FIFO is refused at once, before anything waits on it, and a file
// over the limit before it is read.
#pragma once

#include <cstddef>
#include <string>

namespace zt::tool {

// The library's own limit for a certificate file; requests are held to it too.
inline constexpr std::size_t kCertificateFileLimit = std::size_t{1} << 20;
// A --fields file.
inline constexpr std::size_t kFieldsFileLimit = std::size_t{1} << 20;
// The CSV file of a request batch.
inline constexpr std::size_t kCsvFileLimit = std::size_t{16} << 20;

// The whole content; a UsageError "<what>: cannot read PATH: <reason>" otherwise.
std::string ReadRegularFile(const std::string& path, const std::string& what, std::size_t limit);

// "1 MiB", "16 MiB", "512 bytes": a limit as the messages name it.
std::string SizeText(std::size_t bytes);

}  // namespace zt::tool
