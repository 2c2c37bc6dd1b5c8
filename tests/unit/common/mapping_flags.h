// The kernel's flags of the memory mapping that holds an address (the VmFlags line of
// /proc/self/smaps): what shows that a block is left out of core dumps ("dd") or locked
// ("lo").
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "mapping_range.h"

namespace zt::test {

// The VmFlags line of the mapping holding the address, padded with a blank so that every
// flag can be found as " xx " ("" when no mapping holds it).
inline std::string MappingFlags(const void* address) {
  const auto wanted = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long begin = 0;
    unsigned long end = 0;
    const char* rest = nullptr;
    if (ReadMappingRange(line, begin, end, rest)) {
      inside = wanted >= begin && wanted < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line + " ";
    }
  }
  return "";
}

}  // namespace zt::test
