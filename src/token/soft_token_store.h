// Recognising our software token and naming its store folder, for the lock that
// serialises creations on one of its tokens: the store is what every process using the
// token shares, whoever runs it and whatever else its environment holds.
#pragma once

#include <p11-kit/pkcs11.h>

#include <string>

namespace zt {

// True for a token of our software token (manufacturer "ztcore", model "ztpkcs11 soft").
bool IsSoftToken(const CK_TOKEN_INFO& info);

// The store folder the software token uses in this process, by its own rule:
// ZTPKCS11_STORE, else $XDG_DATA_HOME/ztpkcs11, else <home>/.local/share/ztpkcs11 (HOME,
// else the password database); "" when none can be named.
std::string SoftTokenStoreDirectory();

}  // namespace zt
