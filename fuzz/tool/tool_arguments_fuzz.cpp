// Fuzz target over zt's command-line parsing and its fields file: the input up to the
// first 0xFF byte is the arguments (cut at each NUL), the rest a fields file. Each parses
// or is refused with a usage error; an option that parsed is found again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"
#include "request_fields.h"
#include "tool_errors.h"

namespace {

const std::vector<zt::tool::OptionDefinition> kOwnOptions = {
    {"kind", true}, {"container", true}, {"out", true}, {"existing", false}, {"fields", true}, {"json", false}};

void ParseArguments(const std::vector<std::string>& arguments) {
  try {
    zt::tool::ParsedArguments parsed(arguments, kOwnOptions);
    for (const auto& [name, value] : parsed.Options()) {
      if (!parsed.Has(name) || parsed.Value(name) != value) std::abort();
    }
  } catch (const zt::tool::UsageError&) {
  }
}

// The fields file through a memory file, as ReadFieldsFile reads a path.
void ParseFieldsFile(const uint8_t* data, std::size_t size) {
  static const int file = memfd_create("zt-fields", 0);
  if (file < 0) return;
  if (ftruncate(file, 0) != 0 || pwrite(file, data, size, 0) != static_cast<ssize_t>(size)) return;
  try {
    const auto fields = zt::tool::ReadFieldsFile("/proc/self/fd/" + std::to_string(file));
    for (const auto& [key, value] : fields) {
      if (zt::tool::FindRequestField(key) == nullptr) std::abort();
    }
  } catch (const zt::tool::UsageError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::size_t split = 0;
  while (split < size && data[split] != 0xFF) ++split;
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < split && arguments.size() < 64; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  ParseArguments(arguments);
  if (split < size) ParseFieldsFile(data + split + 1, size - split - 1);
  return 0;
}
