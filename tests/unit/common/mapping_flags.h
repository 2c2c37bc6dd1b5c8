// The kernel's flags of the memory mapping that holds an address (the VmFlags line of
// /proc/self/smaps): what shows that a block is left out of core dumps ("dd") or locked
// ("lo").
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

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
    char dash = 0;
    if (std::sscanf(line.c_str(), "%lx%c%lx ", &begin, &dash, &end) == 3 && dash == '-') {
      inside = wanted >= begin && wanted < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line + " ";
    }
  }
  return "";
}

}  // namespace zt::test
