// The GOST parameter sets and digests as PKCS#11 names them: the DER object identifiers of
// CKA_GOSTR3410_PARAMS and CKA_GOSTR3411_PARAMS, which algorithm uses which set, and the
// sizes of each algorithm's values.
#include <algorithm>
#include <array>

#include "crypto/gost_crypto.h"

namespace ztsoft::crypto {
namespace {

constexpr std::size_t kMaxOidSize = 11;

// A DER OBJECT IDENTIFIER (tag, length and content) of at most kMaxOidSize bytes.
struct DerOid {
  std::size_t size;
  std::array<uint8_t, kMaxOidSize> bytes;

  ByteView View() const { return {bytes.data(), size}; }
  bool Equals(ByteView der) const { return std::ranges::equal(View(), der); }
};

constexpr uint32_t Bit(GostAlgorithm algorithm) { return 1U << static_cast<unsigned>(algorithm); }
constexpr uint32_t k2001 = Bit(GostAlgorithm::R3410_2001);
constexpr uint32_t k2012_256 = Bit(GostAlgorithm::R3410_2012_256);
constexpr uint32_t k2012_512 = Bit(GostAlgorithm::R3410_2012_512);

struct ParamSetOid {
  GostParamSet paramSet;
  uint32_t algorithms;  // Bit() of each algorithm that uses the set
  DerOid der;
};

// In the order of GostParamSet. CryptoPro's sets are RFC 4357's, TC26's are RFC 7836's.
constexpr std::array<ParamSetOid, 12> kParamSetOids = {{
    // 1.2.643.2.2.35.1 to .3, 1.2.643.2.2.36.0 and .1
    {GostParamSet::CryptoProA, k2001 | k2012_256, {9, {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x23, 0x01}}},
    {GostParamSet::CryptoProB, k2001 | k2012_256, {9, {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x23, 0x02}}},
    {GostParamSet::CryptoProC, k2001 | k2012_256, {9, {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x23, 0x03}}},
    {GostParamSet::CryptoProXchA, k2001 | k2012_256, {9, {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x24, 0x00}}},
    {GostParamSet::CryptoProXchB, k2001 | k2012_256, {9, {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x24, 0x01}}},
    // 1.2.643.7.1.2.1.1.1 to .4
    {GostParamSet::Tc26_256A, k2012_256, {11, {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x01, 0x01}}},
    {GostParamSet::Tc26_256B, k2012_256, {11, {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x01, 0x02}}},
    {GostParamSet::Tc26_256C, k2012_256, {11, {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x01, 0x03}}},
    {GostParamSet::Tc26_256D, k2012_256, {11, {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x01, 0x04}}},
    // 1.2.643.7.1.2.1.2.1 to .3
    {GostParamSet::Tc26_512A, k2012_512, {11, {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x02, 0x01}}},
    {GostParamSet::Tc26_512B, k2012_512, {11, {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x02, 0x02}}},
    {GostParamSet::Tc26_512C, k2012_512, {11, {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x02, 0x03}}},
}};

struct DigestOid {
  GostDigest digest;
  std::size_t size;  // of the digest value
  DerOid der;
};

// In the order of GostDigest.
constexpr std::array<DigestOid, 3> kDigestOids = {{
    // 1.2.643.2.2.30.1: GOST R 34.11-94 with the CryptoPro parameters
    {GostDigest::R3411_94, 32, {9, {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x1E, 0x01}}},
    // 1.2.643.7.1.1.2.2 and .3: GOST R 34.11-2012, 256 and 512 bits
    {GostDigest::R3411_2012_256, 32, {10, {0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x02, 0x02}}},
    {GostDigest::R3411_2012_512, 64, {10, {0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x02, 0x03}}},
}};

constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < kParamSetOids.size(); ++i) {
    if (static_cast<std::size_t>(kParamSetOids[i].paramSet) != i) return false;
  }
  for (std::size_t i = 0; i < kDigestOids.size(); ++i) {
    if (static_cast<std::size_t>(kDigestOids[i].digest) != i) return false;
  }
  return true;
}
static_assert(InEnumOrder(), "the parameter set and digest tables follow their enumerations");

const ParamSetOid& EntryOf(GostParamSet paramSet) {
  const auto index = static_cast<std::size_t>(paramSet);
  if (index >= kParamSetOids.size()) throw CryptoError("unknown GOST parameter set");
  return kParamSetOids[index];
}

const DigestOid& EntryOf(GostDigest digest) {
  const auto index = static_cast<std::size_t>(digest);
  if (index >= kDigestOids.size()) throw CryptoError("unknown GOST digest");
  return kDigestOids[index];
}

bool Is512(GostAlgorithm algorithm) { return algorithm == GostAlgorithm::R3410_2012_512; }

}  // namespace

std::optional<GostParamSet> ParamSetFromDer(ByteView der) {
  for (const ParamSetOid& entry : kParamSetOids) {
    if (entry.der.Equals(der)) return entry.paramSet;
  }
  return std::nullopt;
}

Bytes ParamSetDer(GostParamSet paramSet) {
  const ByteView der = EntryOf(paramSet).der.View();
  return {der.begin(), der.end()};
}

bool ParamSetFits(GostAlgorithm algorithm, GostParamSet paramSet) {
  const auto index = static_cast<std::size_t>(paramSet);
  return index < kParamSetOids.size() && (kParamSetOids[index].algorithms & Bit(algorithm)) != 0;
}

std::optional<GostDigest> DigestFromDer(ByteView der) {
  for (const DigestOid& entry : kDigestOids) {
    if (entry.der.Equals(der)) return entry.digest;
  }
  return std::nullopt;
}

Bytes DigestDer(GostDigest digest) {
  const ByteView der = EntryOf(digest).der.View();
  return {der.begin(), der.end()};
}

GostDigest DigestOf(GostAlgorithm algorithm) {
  switch (algorithm) {
    case GostAlgorithm::R3410_2001:
      return GostDigest::R3411_94;
    case GostAlgorithm::R3410_2012_256:
      return GostDigest::R3411_2012_256;
    case GostAlgorithm::R3410_2012_512:
      return GostDigest::R3411_2012_512;
  }
  throw CryptoError("unknown GOST algorithm");
}

std::size_t PrivateKeySize(GostAlgorithm algorithm) { return Is512(algorithm) ? 64 : 32; }
std::size_t PublicKeySize(GostAlgorithm algorithm) { return 2 * PrivateKeySize(algorithm); }
std::size_t SignatureSize(GostAlgorithm algorithm) { return 2 * PrivateKeySize(algorithm); }
std::size_t DigestSize(GostDigest digest) { return EntryOf(digest).size; }

}  // namespace ztsoft::crypto
