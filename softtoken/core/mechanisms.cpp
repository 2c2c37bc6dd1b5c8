// The mechanism table: PKCS#11's GOST mechanisms for GOST R 34.10-2001 and 2012-256 keys,
// TC26's vendor mechanisms (<p11-kit/pkcs11x.h>) for 2012-512 keys and 2012 hashing.
#include "core/mechanisms.h"

#include <algorithm>
#include <array>

namespace ztsoft::core {
namespace {

using crypto::GostAlgorithm;
using crypto::GostDigest;
using enum MechanismUse;

constexpr uint32_t k2001 = AlgorithmBit(GostAlgorithm::R3410_2001);
constexpr uint32_t k2012_256 = AlgorithmBit(GostAlgorithm::R3410_2012_256);
constexpr uint32_t k2012_512 = AlgorithmBit(GostAlgorithm::R3410_2012_512);
constexpr CK_FLAGS kSignVerify = CKF_SIGN | CKF_VERIFY;

constexpr std::array kMechanisms = {
    MechanismEntry{CKM_GOSTR3410_KEY_PAIR_GEN,
                   {256, 256, CKF_GENERATE_KEY_PAIR},
                   GenerateKeyPair,
                   k2001 | k2012_256,
                   GostDigest::R3411_94},
    MechanismEntry{CKM_GOSTR3410, {256, 256, kSignVerify}, SignDigest, k2001 | k2012_256, GostDigest::R3411_94},
    MechanismEntry{CKM_GOSTR3410_WITH_GOSTR3411, {256, 256, kSignVerify}, SignData, k2001, GostDigest::R3411_94},
    MechanismEntry{CKM_GOSTR3411, {0, 0, CKF_DIGEST}, Digest, 0, GostDigest::R3411_94},
    MechanismEntry{CKM_GOSTR3410_512_KEY_PAIR_GEN,
                   {512, 512, CKF_GENERATE_KEY_PAIR},
                   GenerateKeyPair,
                   k2012_512,
                   GostDigest::R3411_2012_512},
    MechanismEntry{CKM_GOSTR3410_512, {512, 512, kSignVerify}, SignDigest, k2012_512, GostDigest::R3411_2012_512},
    MechanismEntry{CKM_GOSTR3410_WITH_GOSTR3411_2012_256,
                   {256, 256, kSignVerify},
                   SignData,
                   k2012_256,
                   GostDigest::R3411_2012_256},
    MechanismEntry{CKM_GOSTR3410_WITH_GOSTR3411_2012_512,
                   {512, 512, kSignVerify},
                   SignData,
                   k2012_512,
                   GostDigest::R3411_2012_512},
    MechanismEntry{CKM_GOSTR3411_2012_256, {0, 0, CKF_DIGEST}, Digest, 0, GostDigest::R3411_2012_256},
    MechanismEntry{CKM_GOSTR3411_2012_512, {0, 0, CKF_DIGEST}, Digest, 0, GostDigest::R3411_2012_512},
};

constexpr bool Sorted() {
  for (std::size_t i = 1; i < kMechanisms.size(); ++i) {
    if (kMechanisms[i - 1].type >= kMechanisms[i].type) return false;
  }
  return true;
}
static_assert(Sorted(), "the mechanism table must be sorted by type, without duplicates");

}  // namespace

std::span<const MechanismEntry> Mechanisms() { return kMechanisms; }

const MechanismEntry* FindMechanism(CK_MECHANISM_TYPE type) {
  const auto* found =
      std::lower_bound(kMechanisms.begin(), kMechanisms.end(), type,
                       [](const MechanismEntry& entry, CK_MECHANISM_TYPE wanted) { return entry.type < wanted; });
  return found != kMechanisms.end() && found->type == type ? &*found : nullptr;
}

}  // namespace ztsoft::core
