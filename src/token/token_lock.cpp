// Token locks: in the software token's store, or in the user's lock folder. The store is
// what every process using one of our software token's tokens shares, whoever runs it and
// whatever else its environment holds, so the token is recognised here and its store
// folder named by the token's own rule (ztpkcs11_store_folder.h).
#include "token/token_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "platform/platform.h"
#include "runtime/error_codes.h"
#include "runtime/error_log.h"
#include "runtime/zt_exception.h"
#include "ztpkcs11_store_folder.h"

namespace zt {
namespace {

// A blank-padded field equals the text.
template <std::size_t Size>
bool FieldIs(const CK_UTF8CHAR (&field)[Size], std::string_view text) {
  if (text.size() > Size) return false;
  std::string_view value(reinterpret_cast<const char*>(field), Size);
  return value.substr(0, text.size()) == text && value.find_first_not_of(' ', text.size()) == std::string_view::npos;
}

// True for a token of our software token.
bool IsSoftToken(const CK_TOKEN_INFO& info) {
  return FieldIs(info.manufacturerID, store_folder::kTokenManufacturer) &&
         FieldIs(info.model, store_folder::kTokenModel);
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

namespace {

// The software token's store for one of its tokens, "" for any other token.
std::string SoftTokenStore(const CK_TOKEN_INFO& info) {
  return IsSoftToken(info) ? store_folder::StoreFolder() : std::string();
}

std::string LockPathIn(const std::string& store, const CK_TOKEN_INFO& info) {
  return InFolder(store.empty() ? platform::UserLockDirectory() : store, info);
}

}  // namespace

std::string TokenLockPath(const CK_TOKEN_INFO& info) { return LockPathIn(SoftTokenStore(info), info); }

TokenLock::TokenLock(const ZtToken& token, const char* label) {
  const CK_TOKEN_INFO& info = token.TokenInfo();
  // The store is named once: its environment and password-database reads are not repeated.
  const std::string store = SoftTokenStore(info);
  std::string path = LockPathIn(store, info);
  if (!path.empty()) lock_ = platform::LockFileExclusively(path);
  if (lock_ < 0 && !store.empty() && StoreTakesNoLockFile(store, path)) {
    path = InFolder(platform::UserLockDirectory(), info);
    if (!path.empty()) lock_ = platform::LockFileExclusively(path);
  }
  if (lock_ >= 0) return;
  // Never unlocked: a duplicate made by a race would cost more than a refused call.
  LogMessage(kLogEverywhere, "Token lock unavailable: %s\r\n",
             path.empty() ? "no private lock folder (~/.cache/ztcore, /tmp/ztcore-<uid>)" : path.c_str());
  ThrowFailure(LIBR_FILE_ERROR, label);
}

TokenLock::~TokenLock() { platform::ReleaseFileLock(lock_); }

}  // namespace zt
