// The token's signature over a request body, made through the library's one session with
// the private key of the container: the one-step GOST mechanism of the key when the
// module offers it, else the digest (on the token when it offers the digest mechanism,
// else on the host) signed with the raw GOST R 34.10 mechanism. The private key's value
// is never asked for.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <span>
#include <vector>

#include "request/gost_algorithms.h"

namespace zt {

class ZtSession;

// The signature in PKCS#11's order for GOST, s then r, big-endian: the order X.509 takes
// for GOST signatures too. Fails with the module's code when a call is refused, and with
// CKR_MECHANISM_INVALID when the module offers no mechanism that can sign with the key.
std::vector<uint8_t> SignOnToken(ZtSession& session, CK_OBJECT_HANDLE privateKey, const GostAlgorithm& algorithm,
                                 std::span<const uint8_t> data);

// The GOST R 34.11 digest of the algorithm computed on the host with the GOST provider;
// fails with LIBR_CRYPTO_LIBS_FAILED when the provider or the digest is not available.
std::vector<uint8_t> HostDigest(const GostAlgorithm& algorithm, std::span<const uint8_t> data);

}  // namespace zt
