// The GOST algorithm table and the rules that pick an entry for a key.
#include "request/gost_algorithms.h"

#include <p11-kit/pkcs11x.h>

#include <algorithm>
#include <array>

namespace zt {
namespace {

// DER of 1.2.643.7.1.1.2.2 and 1.2.643.7.1.1.2.3, GOST R 34.11-2012 with 256 and 512 bits.
constexpr CK_BYTE kHash2012_256[] = {0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x02, 0x02};
constexpr CK_BYTE kHash2012_512[] = {0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x02, 0x03};

constexpr std::array<GostAlgorithm, 3> kAlgorithms{{
    {"GOST R 34.10-2001", CKK_GOSTR3410, nullptr, 0, "1.2.643.2.2.19", "1.2.643.2.2.30.1", "1.2.643.2.2.3",
     CKM_GOSTR3410_WITH_GOSTR3411, CKM_GOSTR3411, CKM_GOSTR3410, "md_gost94", 32, 64},
    {"GOST R 34.10-2012 (256 bits)", CKK_GOSTR3410, kHash2012_256, sizeof kHash2012_256, "1.2.643.7.1.1.1.1",
     "1.2.643.7.1.1.2.2", "1.2.643.7.1.1.3.2", CKM_GOSTR3410_WITH_GOSTR3411_2012_256, CKM_GOSTR3411_2012_256,
     CKM_GOSTR3410, "md_gost12_256", 32, 64},
    {"GOST R 34.10-2012 (512 bits)", CKK_GOSTR3410_512, kHash2012_512, sizeof kHash2012_512, "1.2.643.7.1.1.1.2",
     "1.2.643.7.1.1.2.3", "1.2.643.7.1.1.3.3", CKM_GOSTR3410_WITH_GOSTR3411_2012_512, CKM_GOSTR3411_2012_512,
     CKM_GOSTR3410_512, "md_gost12_512", 64, 128},
}};

// The DER head of TC26's 256-bit parameter sets 1.2.643.7.1.2.1.1.x, and TC26 512 C.
constexpr CK_BYTE kTc26_256Head[] = {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x01};
constexpr CK_BYTE kTc26_512C[] = {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x02, 0x03};

bool Equal(std::span<const CK_BYTE> value, const CK_BYTE* expected, std::size_t length) {
  return value.size() == length && std::equal(value.begin(), value.end(), expected);
}

}  // namespace

std::span<const GostAlgorithm> GostAlgorithms() { return kAlgorithms; }

const GostAlgorithm* AlgorithmOfKey(CK_KEY_TYPE keyType, std::span<const CK_BYTE> hashParams) {
  if (keyType == CKK_GOSTR3410_512) return &kAlgorithms[2];
  if (keyType != CKK_GOSTR3410) return nullptr;
  // A 256-bit key is a 2012 key when its hash parameter says so; otherwise it is a 2001 key.
  if (Equal(hashParams, kHash2012_256, sizeof kHash2012_256)) return &kAlgorithms[1];
  return kAlgorithms.data();
}

bool PublicKeyNamesDigest(const GostAlgorithm& algorithm, std::span<const CK_BYTE> paramSet) {
  if (algorithm.keyType == CKK_GOSTR3410_512) return !Equal(paramSet, kTc26_512C, sizeof kTc26_512C);
  if (algorithm.hashParams == nullptr) return true;
  const bool tc26Set = paramSet.size() == sizeof kTc26_256Head + 1 &&
                       std::equal(std::begin(kTc26_256Head), std::end(kTc26_256Head), paramSet.begin());
  return !tc26Set;
}

}  // namespace zt
