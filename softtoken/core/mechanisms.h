// The mechanisms of this token, as a table sorted by type: what each does, which keys it
// takes and which digest it computes.
#pragma once

#include <p11-kit/pkcs11.h>
#include <p11-kit/pkcs11x.h>

#include <cstdint>
#include <span>

#include "crypto/gost_crypto.h"

namespace ztsoft::core {

enum class MechanismUse {
  GenerateKeyPair,
  SignDigest,  // raw: the data is a digest of the key's size
  SignData,    // the data is digested first
  Digest,
};

constexpr uint32_t AlgorithmBit(crypto::GostAlgorithm algorithm) { return 1U << static_cast<unsigned>(algorithm); }

struct MechanismEntry {
  CK_MECHANISM_TYPE type;
  CK_MECHANISM_INFO info;
  MechanismUse use;
  uint32_t keyAlgorithms;     // AlgorithmBit of each algorithm whose keys it takes
  crypto::GostDigest digest;  // SignData and Digest: the digest it computes

  bool Takes(crypto::GostAlgorithm algorithm) const { return (keyAlgorithms & AlgorithmBit(algorithm)) != 0; }
};

std::span<const MechanismEntry> Mechanisms();
const MechanismEntry* FindMechanism(CK_MECHANISM_TYPE type);

}  // namespace ztsoft::core
