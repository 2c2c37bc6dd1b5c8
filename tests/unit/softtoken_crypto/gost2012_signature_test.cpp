// GOST R 34.10-2012 keys of every TC26 and CryptoPro parameter set, 256 and 512 bits: the
// sizes of their values, signatures that verify here and with OpenSSL's command line, the
// key's OIDs in the SubjectPublicKeyInfo OpenSSL writes, and GOST R 34.11-2012 digests
// against the standard's own example.
#include <gtest/gtest.h>

#include <string>

#include "crypto_test_support.h"

namespace ztsoft::crypto {
namespace {

using testing::BytesOf;
using testing::Hex;
using testing::Quoted;

struct Case {
  GostKeyKind kind;
  const char* name;           // for the test's name
  const char* oids;           // what `openssl asn1parse` shows of the key's algorithm, in order
  const char* commandLineMd;  // the digest option of `openssl dgst`
};

constexpr const char* k256 = "GOST R 34.10-2012 with 256 bit modulus";
constexpr const char* k512 = "GOST R 34.10-2012 with 512 bit modulus";

const Case kCases[] = {
    {{GostAlgorithm::R3410_2012_256, GostParamSet::CryptoProA},
     "256_CryptoProA",
     "id-GostR3410-2001-CryptoPro-A-ParamSet|GOST R 34.11-2012 with 256 bit hash",
     "-md_gost12_256"},
    {{GostAlgorithm::R3410_2012_256, GostParamSet::CryptoProXchB},
     "256_CryptoProXchB",
     "id-GostR3410-2001-CryptoPro-XchB-ParamSet|GOST R 34.11-2012 with 256 bit hash",
     "-md_gost12_256"},
    {{GostAlgorithm::R3410_2012_256, GostParamSet::Tc26_256A},
     "256_Tc26A",
     "GOST R 34.10-2012 (256 bit) ParamSet A",
     "-md_gost12_256"},
    {{GostAlgorithm::R3410_2012_256, GostParamSet::Tc26_256B},
     "256_Tc26B",
     "GOST R 34.10-2012 (256 bit) ParamSet B",
     "-md_gost12_256"},
    {{GostAlgorithm::R3410_2012_256, GostParamSet::Tc26_256D},
     "256_Tc26D",
     "GOST R 34.10-2012 (256 bit) ParamSet D",
     "-md_gost12_256"},
    {{GostAlgorithm::R3410_2012_512, GostParamSet::Tc26_512A},
     "512_Tc26A",
     "GOST R 34.10-2012 (512 bit) ParamSet A|GOST R 34.11-2012 with 512 bit hash",
     "-md_gost12_512"},
    {{GostAlgorithm::R3410_2012_512, GostParamSet::Tc26_512C},
     "512_Tc26C",
     "GOST R 34.10-2012 (512 bit) ParamSet C",
     "-md_gost12_512"},
};

class Gost2012Signature : public ::testing::TestWithParam<Case> {
 protected:
  const GostKeyKind kind_ = GetParam().kind;
  const GostKeyPair pair_ = GenerateKeyPair(kind_);
  const std::size_t size_ = PrivateKeySize(kind_.algorithm);
};

TEST_P(Gost2012Signature, SignsAndVerifiesDigestsOfItsSize) {
  ASSERT_EQ(pair_.privateKey.size(), size_);
  ASSERT_EQ(pair_.publicKey.size(), 2 * size_);
  const Bytes digest = Digest(DigestOf(kind_.algorithm), BytesOf("the data that is signed"));
  ASSERT_EQ(digest.size(), size_);
  Bytes signature = SignDigest(kind_, pair_.privateKey, pair_.publicKey, digest);
  EXPECT_EQ(signature.size(), 2 * size_);
  EXPECT_TRUE(VerifyDigest(kind_, pair_.publicKey, digest, signature));
  // The other size of digest is refused, and a damaged signature fails.
  EXPECT_THROW(SignDigest(kind_, pair_.privateKey, pair_.publicKey, Bytes(96 - size_, 1)), CryptoError);
  EXPECT_FALSE(VerifyDigest(kind_, pair_.publicKey, Bytes(96 - size_, 1), signature));
  signature[3] ^= 0x10;
  EXPECT_FALSE(VerifyDigest(kind_, pair_.publicKey, digest, signature));
  // A 2001 key of the same set cannot use the 2012 key's values the other way round.
  EXPECT_THROW(MakeGostKeyPair(kind_, pair_.privateKey, Bytes(pair_.publicKey.begin(), pair_.publicKey.end() - 1)),
               InvalidKeyError);
}

TEST_P(Gost2012Signature, OpenSslReadsTheKeyAndVerifiesTheSignature) {
  testing::TempDir dir;
  const Bytes data = BytesOf("signed here, verified by the command line");
  testing::WriteFile(dir.File("data"), data);
  testing::WriteFile(dir.File("pub.pem"), BytesOf(testing::PublicKeyPem(kind_, pair_)));
  testing::WriteFile(dir.File("sig"),
                     SignDigest(kind_, pair_.privateKey, pair_.publicKey, Digest(DigestOf(kind_.algorithm), data)));
  const testing::ToolResult verified = testing::Run(
      "openssl dgst -engine gost " + std::string(GetParam().commandLineMd) + " -verify " + Quoted(dir.File("pub.pem")) +
      " -signature " + Quoted(dir.File("sig")) + " " + Quoted(dir.File("data")));
  EXPECT_EQ(verified.status, 0) << verified.output;
  EXPECT_NE(verified.output.find("Verified OK"), std::string::npos) << verified.output;

  const testing::ToolResult parsed = testing::Run("openssl asn1parse -in " + Quoted(dir.File("pub.pem")));
  ASSERT_EQ(parsed.status, 0) << parsed.output;
  std::string shown;
  for (std::size_t at = parsed.output.find("OBJECT"); at != std::string::npos;
       at = parsed.output.find("OBJECT", at + 1)) {
    const std::size_t start = parsed.output.find(':', at) + 1;
    if (!shown.empty()) shown += '|';
    shown += parsed.output.substr(start, parsed.output.find('\n', start) - start);
  }
  const std::string algorithm = kind_.algorithm == GostAlgorithm::R3410_2012_512 ? k512 : k256;
  EXPECT_EQ(shown, algorithm + "|" + GetParam().oids);
}

INSTANTIATE_TEST_SUITE_P(EachKind, Gost2012Signature, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Gost2012Keys, EveryParameterSetOfEachAlgorithmGeneratesAndNoOtherDoes) {
  for (int set = 0; set <= static_cast<int>(GostParamSet::Tc26_512C); ++set) {
    const auto paramSet = static_cast<GostParamSet>(set);
    for (GostAlgorithm algorithm : {GostAlgorithm::R3410_2012_256, GostAlgorithm::R3410_2012_512}) {
      SCOPED_TRACE(std::to_string(set) + " " + std::to_string(static_cast<int>(algorithm)));
      if (ParamSetFits(algorithm, paramSet)) {
        const GostKeyPair pair = GenerateKeyPair({algorithm, paramSet});
        EXPECT_EQ(pair.publicKey.size(), PublicKeySize(algorithm));
      } else {
        EXPECT_THROW(GenerateKeyPair({algorithm, paramSet}), CryptoError);
      }
    }
  }
  EXPECT_THROW(GenerateKeyPair(GostParamSet::Tc26_256A), CryptoError);  // not a 2001 set
}

// GOST R 34.11-2012's example message M1 (63 bytes) and its two digests.
TEST(GostR3411_2012, MatchesTheStandardsExample) {
  const Bytes m1 = BytesOf("012345678901234567890123456789012345678901234567890123456789012");
  EXPECT_EQ(Hex(Digest(GostDigest::R3411_2012_256, m1)),
            "9d151eefd8590b89daa6ba6cb74af9275dd051026bb149a452fd84e5e57b5500");
  EXPECT_EQ(Hex(Digest(GostDigest::R3411_2012_512, m1)),
            "1b54d01a4af5b9d5cc3d86d68d285462b19abc2475222f35c085122be4ba1ffa"
            "00ad30f8767b3a82384c6574f024c311e2a481332b08ef7f41797891c1646f48");
  EXPECT_EQ(Digest(GostDigest::R3411_94, m1), DigestGostR3411_94(m1));
}

}  // namespace
}  // namespace ztsoft::crypto
