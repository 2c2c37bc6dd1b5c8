// The software token's cryptography: GOST R 34.10-2001 and 34.10-2012 (256 and 512 bits)
// keys and signatures, GOST R 34.11-94 and 34.11-2012 digests, random bytes, and the
// protection of secrets at rest.
// This interface is the only way the rest of the token reaches OpenSSL; the GOST
// engine stays behind it (one file), so moving to a provider touches only that file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "crypto/secret_bytes.h"

namespace ztsoft::crypto {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// Raised when OpenSSL or the engine fails (the engine missing included).
class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised when a given key value is not a key of its parameter set (wrong size, scalar out
// of range, point off the curve); a CryptoError, so catching CryptoError still catches it.
class InvalidKeyError : public CryptoError {
 public:
  using CryptoError::CryptoError;
};

// The three GOST signature algorithms; 2001 and 2012-256 share their curves and sizes.
enum class GostAlgorithm { R3410_2001, R3410_2012_256, R3410_2012_512 };

// The parameter sets: CryptoPro's (GOST R 34.10-2001 and 2012-256), TC26's 256-bit sets
// (2012-256 only) and TC26's 512-bit sets (2012-512 only).
enum class GostParamSet {
  CryptoProA,
  CryptoProB,
  CryptoProC,
  CryptoProXchA,
  CryptoProXchB,
  Tc26_256A,
  Tc26_256B,
  Tc26_256C,
  Tc26_256D,
  Tc26_512A,
  Tc26_512B,
  Tc26_512C,
};

// A key's algorithm and parameter set. A parameter set alone names a GOST R 34.10-2001
// key, which is what every key was before 2012 keys existed.
struct GostKeyKind {
  GostAlgorithm algorithm = GostAlgorithm::R3410_2001;
  GostParamSet paramSet = GostParamSet::CryptoProA;

  constexpr GostKeyKind(GostAlgorithm keyAlgorithm, GostParamSet keyParamSet)
      : algorithm(keyAlgorithm), paramSet(keyParamSet) {}
  // NOLINTNEXTLINE(google-explicit-constructor): a 2001 key is named by its parameter set alone
  constexpr GostKeyKind(GostParamSet keyParamSet) : paramSet(keyParamSet) {}
  friend constexpr bool operator==(const GostKeyKind&, const GostKeyKind&) = default;
};

// The digests: GOST R 34.11-94 (CryptoPro parameters) and GOST R 34.11-2012 (Streebog).
enum class GostDigest { R3411_94, R3411_2012_256, R3411_2012_512 };

// CKA_GOSTR3410_PARAMS: the DER OID of a parameter set, and back (nullopt when unknown).
std::optional<GostParamSet> ParamSetFromDer(ByteView der);
Bytes ParamSetDer(GostParamSet paramSet);
// Whether keys of the algorithm can use the parameter set.
bool ParamSetFits(GostAlgorithm algorithm, GostParamSet paramSet);

// CKA_GOSTR3411_PARAMS: the DER OID of a digest, and back (nullopt when unknown).
std::optional<GostDigest> DigestFromDer(ByteView der);
Bytes DigestDer(GostDigest digest);
// The digest that goes with keys of the algorithm (in their CKA_GOSTR3411_PARAMS and signatures).
GostDigest DigestOf(GostAlgorithm algorithm);

// Sizes in bytes: a private scalar (32 or 64), a public key X || Y and a signature
// (64 or 128), and a digest (32 or 64).
std::size_t PrivateKeySize(GostAlgorithm algorithm);
std::size_t PublicKeySize(GostAlgorithm algorithm);
std::size_t SignatureSize(GostAlgorithm algorithm);
std::size_t DigestSize(GostDigest digest);

// Loads the GOST engine once per process; never cleans OpenSSL up, so a module can be
// initialised and finalised any number of times. Throws CryptoError when it cannot.
void EnsureCryptoReady();

struct GostKeyPair {
  SecretBytes privateKey;  // the secret scalar, little-endian (PrivateKeySize bytes)
  Bytes publicKey;         // X then Y, each little-endian (PublicKeySize bytes: a certificate's subjectPublicKey)
};
// Throws CryptoError for a parameter set the algorithm does not use.
GostKeyPair GenerateKeyPair(GostKeyKind kind);

// A digest of the key's size to a signature (s then r, big-endian): CKM_GOSTR3410 and
// CKM_GOSTR3410_512.
Bytes SignDigest(GostKeyKind kind, const SecretBytes& privateKey, ByteView publicKey, ByteView digest);
bool VerifyDigest(GostKeyKind kind, ByteView publicKey, ByteView digest, ByteView signature);

Bytes Digest(GostDigest which, ByteView data);
// GOST R 34.11-94 with the CryptoPro parameters (32 bytes).
Bytes DigestGostR3411_94(ByteView data);

void FillRandom(void* buffer, std::size_t size);

// Secrets at rest: slow salted key derivations from a PIN, and authenticated encryption.
// PBKDF2-HMAC-SHA256 (the PIN records of earlier stores), 32 bytes.
SecretBytes DeriveKeyFromPin(ByteView pin, ByteView salt, uint32_t iterations);
// Argon2id (version 1.3), 32 bytes: passes over memoryKiB KiB in lanes lanes. Throws
// CryptoError for a cost Argon2 refuses, std::bad_alloc when the memory cannot be had.
struct Argon2idCost {
  uint32_t passes = 0;
  uint32_t memoryKiB = 0;
  uint32_t lanes = 0;
};
SecretBytes DeriveKeyArgon2id(ByteView pin, ByteView salt, const Argon2idCost& cost);
Bytes Seal(const SecretBytes& key, ByteView plaintext, ByteView associatedData);  // nonce, ciphertext, tag
std::optional<SecretBytes> Open(const SecretBytes& key, ByteView sealed, ByteView associatedData);
bool ConstantTimeEqual(ByteView a, ByteView b);
// HMAC-SHA256 under the key over the parts in turn (32 bytes).
SecretBytes KeyedHash(const SecretBytes& key, std::initializer_list<ByteView> parts);

// The checksum a stored record carries against damage: SHA-256 over the parts in turn.
inline constexpr std::size_t kRecordChecksumSize = 32;
Bytes RecordChecksum(std::initializer_list<ByteView> parts);

}  // namespace ztsoft::crypto
