// What the request builder needs from the GOST engine: the key pair as an EVP_PKEY and
// the digest to sign with. Everything else stays behind gost_crypto.h.
#pragma once

#include <openssl/evp.h>

#include "crypto/gost_crypto.h"
#include "crypto/openssl_handles.h"

namespace ztsoft::crypto {

// A private key with its public point; throws InvalidKeyError when either is not a valid key
// of the key's algorithm and parameter set (wrong size, scalar out of range, point off the
// curve).
PkeyPtr MakeGostKeyPair(GostKeyKind kind, const SecretBytes& privateKey, ByteView publicKey);

// The engine's digests; throw CryptoError without the engine.
const EVP_MD* GostR3411_94();  // CryptoPro parameters
const EVP_MD* GostDigestMethod(GostDigest digest);

}  // namespace ztsoft::crypto
