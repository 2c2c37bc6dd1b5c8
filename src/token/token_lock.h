// The lock that serialises a check and the creation it guards (a container, a certificate)
// across every process of the user that works on one token, whatever its module: an
// advisory lock on a file of the user's runtime folder named after the token's serial
// number. Where no such file can be had, the work goes on unserialised, as before.
#pragma once

#include <string>

#include "token/zt_token.h"

namespace zt {

class TokenLock {
 public:
  // Waits until no other holder has the token's lock.
  explicit TokenLock(const ZtToken& token);
  ~TokenLock();
  TokenLock(const TokenLock&) = delete;
  TokenLock& operator=(const TokenLock&) = delete;

  bool Held() const { return lock_ >= 0; }

 private:
  int lock_ = -1;
};

// The lock file's name for a token: "token-" and the serial number's bytes in hex (trailing
// blanks dropped), so that no serial number can name another path.
std::string TokenLockFileName(const CK_TOKEN_INFO& info);

}  // namespace zt
