// The store directory and its token files.
#include "core/store_location.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "ztpkcs11_store_folder.h"

namespace ztsoft::core {
namespace {

constexpr const char* kPrefix = "token-";
constexpr const char* kSuffix = ".sqlite";
constexpr CK_SLOT_ID kMaxSlot = 1000000;

// "token-<digits>.sqlite" gives the digits' value; anything else nothing.
bool ParseTokenFileName(const std::string& name, CK_SLOT_ID* slot) {
  std::string prefix = kPrefix;
  std::string suffix = kSuffix;
  if (name.size() <= prefix.size() + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (digits.size() > 7 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  *slot = std::stoul(digits);
  return *slot < kMaxSlot;
}

}  // namespace

std::string StoreDirectory() { return zt::store_folder::StoreFolder(); }

bool EnsureDirectory(const std::string& path) {
  if (path.empty()) return false;
  // Up from the path to the nearest folder that exists, then down again, making each
  // missing one.
  std::vector<std::string> missing;
  for (std::string current = path;;) {
    struct stat info {};
    if (stat(current.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return false;
      break;
    }
    missing.push_back(current);
    std::size_t slash = current.find_last_of('/');
    if (slash == std::string::npos || slash == 0) break;
    current.resize(slash);
  }
  // Made outermost first; the first that cannot be made ends the walk.
  std::reverse(missing.begin(), missing.end());
  return std::ranges::all_of(
      missing, [](const std::string& folder) { return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST; });
}

bool IsPrivateEnough(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  // As ssh does with a loose key file: anyone who may write here could swap a token file.
  std::fprintf(stderr,
               "ztpkcs11: the token store %s is writable by its group or by others and is not used;"
               " make it private with: chmod go-w %s\n",
               path.c_str(), path.c_str());
  return false;
}

std::string TokenFilePath(const std::string& directory, CK_SLOT_ID slot) {
  return directory + "/" + kPrefix + std::to_string(slot) + kSuffix;
}

std::vector<CK_SLOT_ID> ListTokenSlots(const std::string& directory) {
  std::vector<CK_SLOT_ID> slots;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
  if (!dir) return slots;
  // cppcheck-suppress readdirCalled ; readdir_r is deprecated: readdir is safe on a stream of its own
  while (const dirent* entry = readdir(dir.get())) {
    CK_SLOT_ID slot = 0;
    if (ParseTokenFileName(entry->d_name, &slot)) slots.push_back(slot);
  }
  std::sort(slots.begin(), slots.end());
  return slots;
}

}  // namespace ztsoft::core
