// GOST R 34.10-2012 keys in the software token: generation through CKM_GOSTR3410_KEY_PAIR_GEN
// (2012-256, told from 2001 by CKA_GOSTR3411_PARAMS) and TC26's CKM_GOSTR3410_512_KEY_PAIR_GEN
// with every parameter set; raw and hashing signatures; each mechanism refusing the keys of
// other algorithms; GOST R 34.11-2012 digests; imported 2012 keys.
#include "softtoken_fixture.h"

namespace zt::test {
namespace {

const Bytes kGost94 = {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x1E, 0x01};             // 1.2.643.2.2.30.1
const Bytes kStreebog256 = {0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x02, 0x02};  // 1.2.643.7.1.1.2.2
const Bytes kStreebog512 = {0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x02, 0x03};  // 1.2.643.7.1.1.2.3

// 1.2.643.2.2.35.x / 1.2.643.2.2.36.x
Bytes CryptoPro(uint8_t arc, uint8_t set) { return {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, arc, set}; }
// 1.2.643.7.1.2.1.1.x (256 bits) and 1.2.643.7.1.2.1.2.x (512 bits)
Bytes Tc26(uint8_t bits, uint8_t set) {
  return {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, static_cast<uint8_t>(bits == 0 ? 1 : 2), set};
}

constexpr CK_MECHANISM kGen256{CKM_GOSTR3410_KEY_PAIR_GEN, nullptr, 0};
constexpr CK_MECHANISM kGen512{CKM_GOSTR3410_512_KEY_PAIR_GEN, nullptr, 0};

enum class Kind { K2001, K256, K512 };

class SoftToken2012 : public SoftTokenTest {
 public:
  struct Pair {
    CK_OBJECT_HANDLE pub = 0;
    CK_OBJECT_HANDLE priv = 0;
  };

  // A session key pair as pkcs11-tool asks for one: both parameters, the key type, in both templates.
  Pair Generate(Kind kind, const Bytes& paramSet) {
    const CK_KEY_TYPE keyType = kind == Kind::K512 ? CKK_GOSTR3410_512 : CKK_GOSTR3410;
    const Bytes& digest = kind == Kind::K2001 ? kGost94 : kind == Kind::K256 ? kStreebog256 : kStreebog512;
    Template pub;
    Template priv;
    for (Template* t : {&pub, &priv}) {
      t->Ulong(CKA_KEY_TYPE, keyType).Data(CKA_GOSTR3410_PARAMS, paramSet).Data(CKA_GOSTR3411_PARAMS, digest);
    }
    Pair pair;
    EXPECT_EQ(GenerateKeyPair(pub, priv, &pair.pub, &pair.priv, kind == Kind::K512 ? kGen512 : kGen256), CKR_OK);
    return pair;
  }
};

TEST_F(SoftToken2012, EveryParameterSetGeneratesAKeyWithBothParameters) {
  ASSERT_EQ(Login(), CKR_OK);
  struct Case {
    Kind kind;
    Bytes paramSet;
    const char* what;
  };
  const Case cases[] = {
      {Kind::K256, CryptoPro(0x23, 1), "CryptoPro A"},
      {Kind::K256, CryptoPro(0x23, 2), "CryptoPro B"},
      {Kind::K256, CryptoPro(0x23, 3), "CryptoPro C"},
      {Kind::K256, CryptoPro(0x24, 0), "CryptoPro XchA"},
      {Kind::K256, CryptoPro(0x24, 1), "CryptoPro XchB"},
      {Kind::K256, Tc26(0, 1), "TC26 256 A"},
      {Kind::K256, Tc26(0, 2), "TC26 256 B"},
      {Kind::K256, Tc26(0, 3), "TC26 256 C"},
      {Kind::K256, Tc26(0, 4), "TC26 256 D"},
      {Kind::K512, Tc26(1, 1), "TC26 512 A"},
      {Kind::K512, Tc26(1, 2), "TC26 512 B"},
      {Kind::K512, Tc26(1, 3), "TC26 512 C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool is512 = c.kind == Kind::K512;
    const Pair pair = Generate(c.kind, c.paramSet);
    for (CK_OBJECT_HANDLE key : {pair.pub, pair.priv}) {
      EXPECT_EQ(ReadUlong(key, CKA_KEY_TYPE), is512 ? CKK_GOSTR3410_512 : CKK_GOSTR3410);
      EXPECT_EQ(ReadUlong(key, CKA_KEY_GEN_MECHANISM),
                is512 ? CKM_GOSTR3410_512_KEY_PAIR_GEN : CKM_GOSTR3410_KEY_PAIR_GEN);
      EXPECT_EQ(ReadOk(key, CKA_GOSTR3410_PARAMS), c.paramSet);
      EXPECT_EQ(ReadOk(key, CKA_GOSTR3411_PARAMS), is512 ? kStreebog512 : kStreebog256);
    }
    EXPECT_EQ(ReadOk(pair.pub, CKA_VALUE).size(), is512 ? 128u : 64u);

    const Bytes message = ToBytes("a message for a 2012 key");
    const Bytes digest(is512 ? 64 : 32, 0x5A);
    const CK_MECHANISM_TYPE raw = is512 ? CKM_GOSTR3410_512 : CKM_GOSTR3410;
    const CK_MECHANISM_TYPE hashing =
        is512 ? CKM_GOSTR3410_WITH_GOSTR3411_2012_512 : CKM_GOSTR3410_WITH_GOSTR3411_2012_256;
    Bytes signature;
    ASSERT_EQ(Sign(raw, pair.priv, digest, &signature), CKR_OK);
    EXPECT_EQ(signature.size(), is512 ? 128u : 64u);
    EXPECT_EQ(Verify(raw, pair.pub, digest, signature), CKR_OK);
    ASSERT_EQ(Sign(hashing, pair.priv, message, &signature), CKR_OK);
    EXPECT_EQ(signature.size(), is512 ? 128u : 64u);
    EXPECT_EQ(Verify(hashing, pair.pub, message, signature), CKR_OK);
    Bytes changed = message;
    changed.back() ^= 1;
    EXPECT_EQ(Verify(hashing, pair.pub, changed, signature), CKR_SIGNATURE_INVALID);
    EXPECT_EQ(Verify(hashing, pair.pub, message, Bytes(signature.begin(), signature.end() - 1)),
              CKR_SIGNATURE_LEN_RANGE);
    EXPECT_EQ(Sign(raw, pair.priv, Bytes(is512 ? 32 : 64, 1), &signature), CKR_DATA_LEN_RANGE);
  }
}

TEST_F(SoftToken2012, TheDigestParameterOrItsAbsenceChoosesTheAlgorithm) {
  ASSERT_EQ(Login(), CKR_OK);
  struct Case {
    const char* what;
    CK_MECHANISM mechanism;
    Template both;
    CK_RV expected;
    Bytes digestReadBack;
  };
  Case cases[] = {
      {"no digest parameter: a 2001 key", kGen256, Template().Data(CKA_GOSTR3410_PARAMS, CryptoPro(0x23, 1)), CKR_OK,
       kGost94},
      {"Streebog-256: a 2012-256 key", kGen256,
       Template().Data(CKA_GOSTR3410_PARAMS, CryptoPro(0x23, 1)).Data(CKA_GOSTR3411_PARAMS, kStreebog256), CKR_OK,
       kStreebog256},
      {"512 mechanism without a digest parameter", kGen512, Template().Data(CKA_GOSTR3410_PARAMS, Tc26(1, 1)), CKR_OK,
       kStreebog512},
      {"a TC26 set for a 2001 key",
       kGen256,
       Template().Data(CKA_GOSTR3410_PARAMS, Tc26(0, 1)),
       CKR_TEMPLATE_INCONSISTENT,
       {}},
      {"a 512 set with the 256-bit mechanism",
       kGen256,
       Template().Data(CKA_GOSTR3410_PARAMS, Tc26(1, 1)).Data(CKA_GOSTR3411_PARAMS, kStreebog256),
       CKR_TEMPLATE_INCONSISTENT,
       {}},
      {"Streebog-512 with the 256-bit mechanism",
       kGen256,
       Template().Data(CKA_GOSTR3410_PARAMS, CryptoPro(0x23, 1)).Data(CKA_GOSTR3411_PARAMS, kStreebog512),
       CKR_TEMPLATE_INCONSISTENT,
       {}},
      {"a 256-bit set with the 512 mechanism",
       kGen512,
       Template().Data(CKA_GOSTR3410_PARAMS, CryptoPro(0x23, 1)),
       CKR_TEMPLATE_INCONSISTENT,
       {}},
      {"Streebog-256 with the 512 mechanism",
       kGen512,
       Template().Data(CKA_GOSTR3410_PARAMS, Tc26(1, 1)).Data(CKA_GOSTR3411_PARAMS, kStreebog256),
       CKR_TEMPLATE_INCONSISTENT,
       {}},
      {"CKK_GOSTR3410 with the 512 mechanism",
       kGen512,
       Template().Data(CKA_GOSTR3410_PARAMS, Tc26(1, 1)).Ulong(CKA_KEY_TYPE, CKK_GOSTR3410),
       CKR_TEMPLATE_INCONSISTENT,
       {}},
      {"CKK_GOSTR3410_512 with the 256-bit mechanism",
       kGen256,
       Template().Data(CKA_GOSTR3410_PARAMS, CryptoPro(0x23, 1)).Ulong(CKA_KEY_TYPE, CKK_GOSTR3410_512),
       CKR_TEMPLATE_INCONSISTENT,
       {}},
      {"an unknown digest parameter",
       kGen256,
       Template().Data(CKA_GOSTR3410_PARAMS, CryptoPro(0x23, 1)).Data(CKA_GOSTR3411_PARAMS, Bytes{0x06, 0x01, 0x2A}),
       CKR_ATTRIBUTE_VALUE_INVALID,
       {}},
      {"an unknown 512 set",
       kGen512,
       Template().Data(CKA_GOSTR3410_PARAMS, Tc26(1, 9)),
       CKR_ATTRIBUTE_VALUE_INVALID,
       {}},
  };
  for (Case& c : cases) {
    Template pub = c.both;
    Template priv = c.both;
    CK_OBJECT_HANDLE hPub = 0;
    CK_OBJECT_HANDLE hPriv = 0;
    ASSERT_EQ(GenerateKeyPair(pub, priv, &hPub, &hPriv, c.mechanism), c.expected) << c.what;
    if (c.expected == CKR_OK) {
      EXPECT_EQ(ReadOk(hPub, CKA_GOSTR3411_PARAMS), c.digestReadBack) << c.what;
      EXPECT_EQ(ReadOk(hPriv, CKA_GOSTR3411_PARAMS), c.digestReadBack) << c.what;
    }
  }
}

TEST_F(SoftToken2012, AMechanismRefusesTheKeysOfOtherAlgorithms) {
  ASSERT_EQ(Login(), CKR_OK);
  const Pair keys[] = {Generate(Kind::K2001, CryptoPro(0x23, 1)), Generate(Kind::K256, CryptoPro(0x23, 1)),
                       Generate(Kind::K512, Tc26(1, 1))};
  struct Case {
    CK_MECHANISM_TYPE mechanism;
    bool takes[3];  // 2001, 2012-256, 2012-512
  };
  const Case cases[] = {
      {CKM_GOSTR3410, {true, true, false}},
      {CKM_GOSTR3410_WITH_GOSTR3411, {true, false, false}},
      {CKM_GOSTR3410_512, {false, false, true}},
      {CKM_GOSTR3410_WITH_GOSTR3411_2012_256, {false, true, false}},
      {CKM_GOSTR3410_WITH_GOSTR3411_2012_512, {false, false, true}},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(std::to_string(c.mechanism) + " key " + std::to_string(k));
      const CK_RV expected = c.takes[k] ? CKR_OK : CKR_KEY_TYPE_INCONSISTENT;
      CK_MECHANISM mechanism{c.mechanism, nullptr, 0};
      EXPECT_EQ(Fn()->C_SignInit(session_, &mechanism, keys[k].priv), expected);
      if (expected == CKR_OK) {
        CK_ULONG length = 0;
        EXPECT_EQ(Fn()->C_SignFinal(session_, nullptr, &length), CKR_OK);
        EXPECT_EQ(length, k == 2 ? 128u : 64u);
        Bytes out(length);
        Fn()->C_SignFinal(session_, out.data(), &length);  // ends the operation, whatever it signed
      }
      EXPECT_EQ(Fn()->C_VerifyInit(session_, &mechanism, keys[k].pub), expected);
      if (expected == CKR_OK) {
        Bytes signature(k == 2 ? 128 : 64);
        Fn()->C_VerifyFinal(session_, signature.data(), signature.size());
      }
    }
  }
}

TEST_F(SoftToken2012, DigestsOfEachMechanism) {
  const Bytes m1 = ToBytes("012345678901234567890123456789012345678901234567890123456789012");
  struct Case {
    CK_MECHANISM_TYPE mechanism;
    std::size_t size;
    uint8_t first;  // of the digest of GOST R 34.11-2012's example M1
    uint8_t last;
  };
  const Case cases[] = {{CKM_GOSTR3411_2012_256, 32, 0x9d, 0x00}, {CKM_GOSTR3411_2012_512, 64, 0x1b, 0x48}};
  for (const Case& c : cases) {
    CK_MECHANISM mechanism{c.mechanism, nullptr, 0};
    ASSERT_EQ(Fn()->C_DigestInit(session_, &mechanism), CKR_OK);
    Bytes input = m1;
    CK_ULONG length = 0;
    ASSERT_EQ(Fn()->C_Digest(session_, input.data(), input.size(), nullptr, &length), CKR_OK);
    EXPECT_EQ(length, c.size);
    Bytes digest(length);
    ASSERT_EQ(Fn()->C_Digest(session_, input.data(), input.size(), digest.data(), &length), CKR_OK);
    EXPECT_EQ(digest.front(), c.first) << c.mechanism;
    EXPECT_EQ(digest.back(), c.last) << c.mechanism;
    // Two parts give the digest of the whole.
    ASSERT_EQ(Fn()->C_DigestInit(session_, &mechanism), CKR_OK);
    ASSERT_EQ(Fn()->C_DigestUpdate(session_, input.data(), 10), CKR_OK);
    ASSERT_EQ(Fn()->C_DigestUpdate(session_, input.data() + 10, input.size() - 10), CKR_OK);
    Bytes parts(c.size);
    length = parts.size();
    ASSERT_EQ(Fn()->C_DigestFinal(session_, parts.data(), &length), CKR_OK);
    EXPECT_EQ(parts, digest);
  }
}

TEST_F(SoftToken2012, ImportedKeysHaveTheValueSizesOfTheirAlgorithm) {
  ASSERT_EQ(Login(), CKR_OK);
  const Pair source = Generate(Kind::K512, Tc26(1, 2));
  const Bytes value = ReadOk(source.pub, CKA_VALUE);
  auto publicKey = [&](CK_KEY_TYPE type, const Bytes& digest, const Bytes& keyValue) {
    Template t;
    t.Ulong(CKA_CLASS, CKO_PUBLIC_KEY).Ulong(CKA_KEY_TYPE, type).Data(CKA_GOSTR3410_PARAMS, Tc26(1, 2));
    if (!digest.empty()) t.Data(CKA_GOSTR3411_PARAMS, digest);
    return t.Data(CKA_VALUE, keyValue).Bool(CKA_VERIFY, true);
  };
  Template good = publicKey(CKK_GOSTR3410_512, {}, value);
  const CK_OBJECT_HANDLE imported = Create(good);
  EXPECT_EQ(ReadOk(imported, CKA_GOSTR3411_PARAMS), kStreebog512);
  Bytes signature;
  const Bytes message = ToBytes("verified with an imported key");
  ASSERT_EQ(Sign(CKM_GOSTR3410_WITH_GOSTR3411_2012_512, source.priv, message, &signature), CKR_OK);
  EXPECT_EQ(Verify(CKM_GOSTR3410_WITH_GOSTR3411_2012_512, imported, message, signature), CKR_OK);

  Template shortValue = publicKey(CKK_GOSTR3410_512, kStreebog512, Bytes(value.begin(), value.begin() + 64));
  Create(shortValue, CKR_ATTRIBUTE_VALUE_INVALID);
  Template wrongType = publicKey(CKK_GOSTR3410, kStreebog512, value);
  Create(wrongType, CKR_TEMPLATE_INCONSISTENT);
}

}  // namespace
}  // namespace zt::test
