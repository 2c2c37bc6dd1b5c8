// The address range at the start of a mapping's first line in /proc/PID/smaps
// ("BEGIN-END ..." in hexadecimal), read with strtoul so that a malformed number is noticed.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <string>

namespace zt::test {

// Whether the line starts with a mapping's range; then begin and end hold it and rest points
// just past it.
inline bool ReadMappingRange(const std::string& line, unsigned long& begin, unsigned long& end, const char*& rest) {
  const char* text = line.c_str();
  char* after = nullptr;
  errno = 0;
  begin = std::strtoul(text, &after, 16);
  if (after == text || errno != 0 || *after != '-') return false;
  text = after + 1;
  end = std::strtoul(text, &after, 16);
  if (after == text || errno != 0) return false;
  rest = after;
  return true;
}

}  // namespace zt::test
