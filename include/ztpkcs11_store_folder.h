// How the ztpkcs11 software token names itself and where it keeps its store: the one rule
// that the token and libztcore share, so that libztcore recognises the token and finds the
// folder the token of the same process uses (for the token lock), whoever runs it and
// whatever else its environment holds.
// Header-only and not installed: the two are separate modules and link nothing of each
// other. POSIX.
#ifndef ZTPKCS11_STORE_FOLDER_H
#define ZTPKCS11_STORE_FOLDER_H

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace zt::store_folder {

// The manufacturerID and model of every token of the software token (blank-padded there).
inline constexpr char kTokenManufacturer[] = "ztcore";
inline constexpr char kTokenModel[] = "ztpkcs11 soft";

// The home of a user from the password database, "" when it has none; getpwuid_r, as
// both run inside hosts whose other threads may look users up too.
inline std::string PasswordHome(uid_t user) {
  constexpr std::size_t kMaxPasswordRecord = 1 << 20;
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  passwd record{};
  passwd* entry = nullptr;
  int error = 0;
  for (;;) {
    error = getpwuid_r(user, &record, buffer.data(), buffer.size(), &entry);
    if (error != ERANGE || buffer.size() >= kMaxPasswordRecord) break;
    buffer.resize(buffer.size() * 2);
  }
  return error == 0 && entry != nullptr && entry->pw_dir != nullptr ? std::string(entry->pw_dir) : std::string();
}

inline std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// ZTPKCS11_STORE, else $XDG_DATA_HOME/ztpkcs11, else <home>/.local/share/ztpkcs11 with
// HOME, else the real user's home from the password database; "" when none can be named.
inline std::string StoreFolder() {
  std::string store = EnvironmentValue("ZTPKCS11_STORE");
  if (!store.empty()) return store;
  const std::string data = EnvironmentValue("XDG_DATA_HOME");
  if (!data.empty()) return data + "/ztpkcs11";
  std::string home = EnvironmentValue("HOME");
  if (home.empty()) home = PasswordHome(getuid());
  return home.empty() ? std::string() : home + "/.local/share/ztpkcs11";
}

}  // namespace zt::store_folder

#endif  // ZTPKCS11_STORE_FOLDER_H
