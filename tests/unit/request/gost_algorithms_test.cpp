// The GOST algorithm table: which entry a key gets from its type and hash parameter, and
// for which parameter sets subjectPublicKeyInfo names the digest.
#include "request/gost_algorithms.h"

#include <gtest/gtest.h>
#include <p11-kit/pkcs11x.h>

#include <set>
#include <string>
#include <vector>

namespace zt::test {
namespace {

using Der = std::vector<CK_BYTE>;

// DER of 1.2.643.<arcs>: the first two arcs and 643 are 2A 85 03.
Der RussianOid(const std::vector<CK_BYTE>& arcs) {
  Der der;
  der.reserve(arcs.size() + 5);
  for (CK_BYTE head :
       {CK_BYTE{0x06}, static_cast<CK_BYTE>(arcs.size() + 3), CK_BYTE{0x2A}, CK_BYTE{0x85}, CK_BYTE{0x03}}) {
    der.push_back(head);
  }
  for (CK_BYTE arc : arcs) der.push_back(arc);
  return der;
}

const Der kHash94 = RussianOid({2, 2, 30, 1});
const Der kHash256 = RussianOid({7, 1, 1, 2, 2});
const Der kHash512 = RussianOid({7, 1, 1, 2, 3});

struct KeyCase {
  const char* name;
  CK_KEY_TYPE keyType;
  Der hashParams;
  const char* expectedPublicKeyOid;  // null: no GOST key
};

TEST(GostAlgorithms, AKeyGetsTheAlgorithmOfItsTypeAndHashParameter) {
  const KeyCase cases[] = {
      {"2001 without hash parameter", CKK_GOSTR3410, {}, "1.2.643.2.2.19"},
      {"2001 with GOST R 34.11-94", CKK_GOSTR3410, kHash94, "1.2.643.2.2.19"},
      {"2012-256", CKK_GOSTR3410, kHash256, "1.2.643.7.1.1.1.1"},
      {"2012-512", CKK_GOSTR3410_512, kHash512, "1.2.643.7.1.1.1.2"},
      {"2012-512 without hash parameter", CKK_GOSTR3410_512, {}, "1.2.643.7.1.1.1.2"},
      {"EC key", CKK_EC, {}, nullptr},
      {"RSA key", CKK_RSA, kHash256, nullptr},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GostAlgorithm* algorithm = AlgorithmOfKey(c.keyType, c.hashParams);
    if (c.expectedPublicKeyOid == nullptr) {
      EXPECT_EQ(algorithm, nullptr);
    } else {
      ASSERT_NE(algorithm, nullptr);
      EXPECT_STREQ(algorithm->publicKeyOid, c.expectedPublicKeyOid);
    }
  }
}

TEST(GostAlgorithms, EveryEntryHasItsOwnIdentifiersAndMechanisms) {
  std::set<std::string> oids;
  std::set<CK_MECHANISM_TYPE> oneStep;
  for (const GostAlgorithm& algorithm : GostAlgorithms()) {
    SCOPED_TRACE(algorithm.name);
    EXPECT_TRUE(oids.insert(algorithm.publicKeyOid).second);
    EXPECT_TRUE(oids.insert(algorithm.signatureOid).second);
    EXPECT_TRUE(oneStep.insert(algorithm.signWithHash).second);
    EXPECT_EQ(algorithm.valueSize, 2 * algorithm.digestSize);
  }
  EXPECT_EQ(GostAlgorithms().size(), 3u);
}

struct ParamSetCase {
  const char* name;
  std::size_t algorithm;  // index into the table
  Der paramSet;
  bool namesDigest;
};

TEST(GostAlgorithms, OnlyTc26SetsLeaveTheDigestOutOfThePublicKeyParameters) {
  const ParamSetCase cases[] = {
      {"2001, CryptoPro A", 0, RussianOid({2, 2, 35, 1}), true},
      {"2001, CryptoPro XchA", 0, RussianOid({2, 2, 36, 0}), true},
      {"2012-256, CryptoPro A", 1, RussianOid({2, 2, 35, 1}), true},
      {"2012-256, CryptoPro XchB", 1, RussianOid({2, 2, 36, 1}), true},
      {"2012-256, TC26 A", 1, RussianOid({7, 1, 2, 1, 1, 1}), false},
      {"2012-256, TC26 D", 1, RussianOid({7, 1, 2, 1, 1, 4}), false},
      {"2012-512, TC26 A", 2, RussianOid({7, 1, 2, 1, 2, 1}), true},
      {"2012-512, TC26 B", 2, RussianOid({7, 1, 2, 1, 2, 2}), true},
      {"2012-512, TC26 C", 2, RussianOid({7, 1, 2, 1, 2, 3}), false},
  };
  for (const ParamSetCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PublicKeyNamesDigest(GostAlgorithms()[c.algorithm], c.paramSet), c.namesDigest);
  }
}

}  // namespace
}  // namespace zt::test
