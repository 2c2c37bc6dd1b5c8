// Replacing a whole file durably; see file_replacement.cpp for the cases.
#pragma once

#include <cstdint>
#include <string>

namespace zt {

// Creates the file at the path, or replaces the contents of the one there (the file a
// symbolic link names), with the bytes. False when the file cannot be written: the file
// that was there then stays as it was, except where it had to be written in place.
bool ReplaceWholeFile(const std::string& path, const uint8_t* data, uint32_t length);

// A random name for a temporary file beside a target of that name: never longer than the
// target's name (which fits the folder), never the target's name, "." or "..".
std::string TemporaryNameFor(const std::string& targetName);

}  // namespace zt
