// Token locks: in the software token's store, or in the user's lock folder. The store is
// what every process using one of our software token's tokens shares, whoever runs it and
// whatever else its environment holds, so the token is recognised and its store folder
// named here by the token's own rules.
#include "token/token_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "runtime/error_codes.h"
#include "runtime/error_log.h"
#include "runtime/zt_exception.h"

namespace zt {
namespace {

constexpr std::size_t kMaxPasswordRecord = 1 << 20;

// A blank-padded field equals the text.
template <std::size_t Size>
bool FieldIs(const CK_UTF8CHAR (&field)[Size], std::string_view text) {
  if (text.size() > Size) return false;
  std::string_view value(reinterpret_cast<const char*>(field), Size);
  return value.substr(0, text.size()) == text && value.find_first_not_of(' ', text.size()) == std::string_view::npos;
}

// The home of the real user, as the software token looks it up when HOME is not set.
std::string PasswordHome() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  passwd record{};
  passwd* entry = nullptr;
  int error = 0;
  for (;;) {
    error = getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &entry);
    if (error != ERANGE || buffer.size() >= kMaxPasswordRecord) break;
    buffer.resize(buffer.size() * 2);
  }
  return error == 0 && entry != nullptr && entry->pw_dir != nullptr ? std::string(entry->pw_dir) : std::string();
}

// True for a token of our software token (manufacturer "ztcore", model "ztpkcs11 soft").
bool IsSoftToken(const CK_TOKEN_INFO& info) {
  return FieldIs(info.manufacturerID, "ztcore") && FieldIs(info.model, "ztpkcs11 soft");
}

// The store folder the software token uses in this process, by its own rule:
// ZTPKCS11_STORE, else $XDG_DATA_HOME/ztpkcs11, else <home>/.local/share/ztpkcs11 (HOME,
// else the password database); "" when none can be named.
std::string SoftTokenStoreDirectory() {
  std::string store = platform::EnvironmentSetting("ZTPKCS11_STORE");
  if (!store.empty()) return store;
  const std::string data = platform::EnvironmentSetting("XDG_DATA_HOME");
  if (!data.empty()) return data + "/ztpkcs11";
  std::string home = platform::EnvironmentSetting("HOME");
  if (home.empty()) home = PasswordHome();
  return home.empty() ? std::string() : home + "/.local/share/ztpkcs11";
}

std::string InFolder(const std::string& folder, const CK_TOKEN_INFO& info) {
  return folder.empty() ? std::string() : folder + "/" + TokenLockFileName(info);
}

// A store this process may not add a file to, and whose lock file no writer has made yet:
// the process cannot change the token either (SQLite writes beside its file), so there is
// no creation of its to serialise with the store's writers.
bool StoreTakesNoLockFile(const std::string& store, const std::string& path) {
  return access(path.c_str(), F_OK) != 0 && faccessat(AT_FDCWD, store.c_str(), W_OK, AT_EACCESS) != 0;
}

}  // namespace

std::string TokenLockFileName(const CK_TOKEN_INFO& info) {
  static const char kHex[] = "0123456789abcdef";
  std::size_t length = sizeof info.serialNumber;
  while (length > 0 && info.serialNumber[length - 1] == ' ') --length;
  std::string name = "token-";
  for (std::size_t i = 0; i < length; ++i) {
    name += kHex[info.serialNumber[i] >> 4];
    name += kHex[info.serialNumber[i] & 15];
  }
  return name + ".lock";
}

std::string TokenLockPath(const CK_TOKEN_INFO& info) {
  if (IsSoftToken(info)) {
    const std::string store = SoftTokenStoreDirectory();
    if (!store.empty()) return InFolder(store, info);
  }
  return InFolder(platform::UserLockDirectory(), info);
}

TokenLock::TokenLock(const ZtToken& token, const char* label) {
  const CK_TOKEN_INFO& info = token.TokenInfo();
  std::string path = TokenLockPath(info);
  if (!path.empty()) lock_ = platform::LockFileExclusively(path);
  if (lock_ < 0 && !path.empty() && IsSoftToken(info)) {
    const std::string store = SoftTokenStoreDirectory();
    if (!store.empty() && path == InFolder(store, info) && StoreTakesNoLockFile(store, path)) {
      path = InFolder(platform::UserLockDirectory(), info);
      if (!path.empty()) lock_ = platform::LockFileExclusively(path);
    }
  }
  if (lock_ >= 0) return;
  // Never unlocked: a duplicate made by a race would cost more than a refused call.
  LogMessage(kLogEverywhere, "Token lock unavailable: %s\r\n",
             path.empty() ? "no private lock folder (~/.cache/ztcore, /tmp/ztcore-<uid>)" : path.c_str());
  ThrowFailure(LIBR_FILE_ERROR, label);
}

TokenLock::~TokenLock() { platform::ReleaseFileLock(lock_); }

}  // namespace zt
