// Fuzz target over zt's --fields parser: the input is the file's text. It parses or is
// refused with a usage error; every key that parsed is a request field, and no value
// holds a NUL byte or a line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "request_fields.h"
#include "tool_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    for (const auto& [key, value] : zt::tool::ParseFieldsText(text, "fields.txt")) {
      if (zt::tool::FindRequestField(key) == nullptr) std::abort();
      if (value.find('\0') != std::string::npos || value.find('\n') != std::string::npos) std::abort();
    }
  } catch (const zt::tool::UsageError&) {
  }
  return 0;
}
