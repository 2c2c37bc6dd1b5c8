// The details of failure lines and the output folder check.
#include "failure_hints.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tool_errors.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Where the software token keeps its store, by its own rule.
std::string SoftTokenStore() {
  if (std::string store = Environment("ZTPKCS11_STORE"); !store.empty()) return store;
  if (std::string data = Environment("XDG_DATA_HOME"); !data.empty()) return data + "/ztpkcs11";
  const std::string home = Environment("HOME");
  return home.empty() ? "" : home + "/.local/share/ztpkcs11";
}

// Why the folder cannot hold the store, or "" when it looks usable (or can be made).
std::string FolderProblem(const std::string& folder) {
  struct stat status {};
  if (stat(folder.c_str(), &status) == 0) {
    if (!S_ISDIR(status.st_mode)) return "it is not a folder";
    if (access(folder.c_str(), R_OK | W_OK | X_OK) != 0) return "it cannot be written";
    return "";
  }
  // The nearest folder above that exists must let the missing ones be made.
  std::string parent = folder;
  for (;;) {
    const auto slash = parent.find_last_of('/');
    if (slash == std::string::npos) return "";
    parent.resize(slash == 0 ? 1 : slash);
    if (stat(parent.c_str(), &status) == 0) break;
    if (parent == "/") return "";
  }
  if (!S_ISDIR(status.st_mode)) return parent + " is not a folder";
  if (access(parent.c_str(), W_OK | X_OK) != 0) return "it does not exist and cannot be made";
  return "";
}

std::string FileName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string FileDetail(uint32_t code, const std::string& path) {
  return code == LIBR_FILE_ERROR && !path.empty() ? "File: " + path + "." : "";
}

std::string SoftTokenStoreDetail(const std::string& modulePath) {
  if (FileName(modulePath) != "libztpkcs11.so") return "";
  const std::string store = SoftTokenStore();
  if (store.empty()) return "The software token has no store folder: set ZTPKCS11_STORE.";
  const std::string problem = FolderProblem(store);
  std::string detail = "The software token's store is " + store + " (ZTPKCS11_STORE)";
  return problem.empty() ? detail + "." : detail + ": " + problem + ".";
}

std::string NoTokenDetail(const std::string& chosen, bool anyInitialised) {
  if (!anyInitialised) return "No token is initialised yet: run \"zt token init --label LABEL\" first.";
  if (chosen.empty()) return "";
  return "No token has the label or serial number \"" + chosen + "\" (see zt token list).";
}

void CheckOutputFolder(const std::string& path, const std::string& what) {
  if (path == "-" || path.empty()) return;
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    throw UsageError(what + ": the folder " + folder + " does not exist");
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    throw UsageError(what + ": the folder " + folder + " cannot be written");
}

}  // namespace zt::tool
