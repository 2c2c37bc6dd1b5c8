// Module lookup order: beside libztcore, its pkcs11/ folder, the system module folder, the loader.
#include "platform/module_candidates.h"

#include <algorithm>
#include <utility>

namespace zt::platform {
namespace {

// The system's PKCS#11 module folder (p11-kit's module path), set by the build.
constexpr const char* kSystemModuleDirectory = ZT_SYSTEM_MODULE_DIR;

}  // namespace

std::vector<std::string> ModuleCandidates(const std::string& name, const std::string& libraryDirectory) {
  if (name.find('/') != std::string::npos) return {name};
  std::vector<std::string> candidates;
  const auto add = [&candidates](std::string path) {
    if (std::find(candidates.begin(), candidates.end(), path) == candidates.end())
      candidates.push_back(std::move(path));
  };
  if (!libraryDirectory.empty()) {
    add(libraryDirectory + name);
    add(libraryDirectory + "pkcs11/" + name);
  }
  add(std::string(kSystemModuleDirectory) + "/" + name);
  add(name);
  return candidates;
}

}  // namespace zt::platform
