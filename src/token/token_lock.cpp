// Token locks in the user's runtime folder.
#include "token/token_lock.h"

#include "platform/platform.h"

namespace zt {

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

TokenLock::TokenLock(const ZtToken& token) {
  const std::string folder = platform::PrivateRuntimeDirectory();
  if (!folder.empty()) lock_ = platform::LockFileExclusively(folder + "/" + TokenLockFileName(token.TokenInfo()));
}

TokenLock::~TokenLock() { platform::ReleaseFileLock(lock_); }

}  // namespace zt
