// The lock that serialises a check and the creation it guards (a container, a certificate)
// across every process that works on one token: an advisory lock on a file named after the
// token's serial number. For our software token the file lies in the token's store, which
// all its users share; for any other module in the user's lock folder, which depends on
// the user alone (platform::UserLockDirectory). Where the lock cannot be had safely the
// work does not go on unlocked: the export fails.
#pragma once

#include <string>

#include "token/zt_token.h"

namespace zt {

class TokenLock {
 public:
  // Waits until no other holder has the token's lock. When it cannot be had: a log line
  // naming the lock, then LIBR_FILE_ERROR under the label.
  TokenLock(const ZtToken& token, const char* label);
  ~TokenLock();
  TokenLock(const TokenLock&) = delete;
  TokenLock& operator=(const TokenLock&) = delete;

 private:
  int lock_ = -1;
};

// The lock file's name for a token: "token-" and the serial number's bytes in hex (trailing
// blanks dropped), so that no serial number can name another path.
std::string TokenLockFileName(const CK_TOKEN_INFO& info);

// The file that locks the token, as described above; "" when no folder for it can be had.
std::string TokenLockPath(const CK_TOKEN_INFO& info);

}  // namespace zt
