// The details of failure lines and the output folder check.
#include "failure_hints.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tool_errors.h"
#include "translation.h"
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
    if (!S_ISDIR(status.st_mode)) return Tr("it is not a folder");
    if (access(folder.c_str(), R_OK | W_OK | X_OK) != 0) return Tr("it cannot be written");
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
  if (!S_ISDIR(status.st_mode)) return TrFormat("%s is not a folder", parent.c_str());
  if (access(parent.c_str(), W_OK | X_OK) != 0) return Tr("it does not exist and cannot be made");
  return "";
}

std::string FileName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string FileDetail(uint32_t code, const std::string& path) {
  return code == LIBR_FILE_ERROR && !path.empty() ? TrFormat("File: %s.", path.c_str()) : "";
}

std::string SoftTokenStoreDetail(const std::string& modulePath) {
  if (FileName(modulePath) != "libztpkcs11.so") return "";
  const std::string store = SoftTokenStore();
  if (store.empty()) return Tr("The software token has no store folder: set ZTPKCS11_STORE.");
  const std::string problem = FolderProblem(store);
  if (problem.empty()) return TrFormat("The software token's store is %s (ZTPKCS11_STORE).", store.c_str());
  return TrFormat("The software token's store is %s (ZTPKCS11_STORE): %s.", store.c_str(), problem.c_str());
}

std::string NoTokenDetail(const std::string& chosen, bool anyInitialised) {
  if (!anyInitialised) return Tr("No token is initialised yet: run \"zt token init --label LABEL\" first.");
  if (chosen.empty()) return "";
  return TrFormat("No token has the label or serial number \"%s\" (see zt token list).", chosen.c_str());
}

void CheckOutputFolder(const std::string& path, const std::string& what) {
  if (path == "-" || path.empty()) return;
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    throw UsageError(TrFormat("%s: the folder %s does not exist", what.c_str(), folder.c_str()));
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    throw UsageError(TrFormat("%s: the folder %s cannot be written", what.c_str(), folder.c_str()));
  }
}

}  // namespace zt::tool
