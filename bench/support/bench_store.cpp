// The benchmarks' working folder (see bench_store.h).
#include "bench_store.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace ztbench {

std::string PrepareBenchStore(const char* modulePath) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ztcore-bench.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  setenv("ZTPKCS11_STORE", (pattern + "/store").c_str(), 1);
  setenv("ZTCORE_MODULE", modulePath, 1);
  if (chdir(pattern.c_str()) != 0) throw std::runtime_error("chdir failed");
  return pattern;
}

}  // namespace ztbench
