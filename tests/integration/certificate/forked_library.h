// For tests whose own process never initialises the library: children forked from it
// do, each in the store's folder (where ztcore.log goes) with standard output silenced.
#pragma once

#include <string>

#include "fixtures/fresh_token_store.h"

namespace zt::test {

// In the child: the log in the store's folder, standard output to /dev/null, Init(nullptr).
bool InitialiseInChild(const FreshTokenStore& store);

// A container made by a process of its own and a certificate file (DER) for its key, in
// the store's folder; the file's path as UTF-16.
std::u16string PrepareContainerAndCertificate(const FreshTokenStore& store, const std::string& container);

}  // namespace zt::test
