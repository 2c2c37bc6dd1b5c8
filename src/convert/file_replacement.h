// Replacing a whole file durably; see file_replacement.cpp for the cases.
#pragma once

#include <cstdint>
#include <string>

namespace zt {

// Creates the file at the path, or replaces the contents of the one there (the file a
// symbolic link names), with the bytes. False when the file cannot be written: the file
// that was there then stays as it was, except where it had to be written in place.
bool ReplaceWholeFile(const std::string& path, const uint8_t* data, uint32_t length);

}  // namespace zt
