// GOST parameter-set and digest identifiers and key generation: the stored public value
// is exactly what a SubjectPublicKeyInfo carries, and what OpenSSL reads back from it.
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "crypto_test_support.h"

namespace ztsoft::crypto {
namespace {

using testing::Hex;

struct ParamSetCase {
  GostParamSet paramSet;
  const char* dottedOid;
  const char* commandLineName;  // how `openssl pkey -text_pub` names it
};

constexpr ParamSetCase kParamSetCases[] = {
    {GostParamSet::CryptoProA, "1.2.643.2.2.35.1", "id-GostR3410-2001-CryptoPro-A-ParamSet"},
    {GostParamSet::CryptoProB, "1.2.643.2.2.35.2", "id-GostR3410-2001-CryptoPro-B-ParamSet"},
    {GostParamSet::CryptoProC, "1.2.643.2.2.35.3", "id-GostR3410-2001-CryptoPro-C-ParamSet"},
    {GostParamSet::CryptoProXchA, "1.2.643.2.2.36.0", "id-GostR3410-2001-CryptoPro-XchA-ParamSet"},
    {GostParamSet::CryptoProXchB, "1.2.643.2.2.36.1", "id-GostR3410-2001-CryptoPro-XchB-ParamSet"},
};

void PrintTo(const ParamSetCase& c, std::ostream* out) { *out << c.dottedOid; }

Bytes DerOfOid(const char* dotted) {
  ASN1_OBJECT* object = OBJ_txt2obj(dotted, 1);
  const int length = i2d_ASN1_OBJECT(object, nullptr);
  Bytes der(static_cast<std::size_t>(length));
  unsigned char* out = der.data();
  i2d_ASN1_OBJECT(object, &out);
  ASN1_OBJECT_free(object);
  return der;
}

TEST(GostParamSets, DerIdentifiersMatchTheDottedOidsAndRoundTrip) {
  std::set<std::string> seen;  // identifiers by their hex text
  for (const ParamSetCase& c : kParamSetCases) {
    SCOPED_TRACE(c.dottedOid);
    const Bytes der = ParamSetDer(c.paramSet);
    EXPECT_EQ(Hex(der), Hex(DerOfOid(c.dottedOid)));
    EXPECT_EQ(ParamSetFromDer(der), c.paramSet);
    EXPECT_TRUE(seen.insert(Hex(der)).second) << "duplicate identifier";
  }
  // What libztcore sends for set A.
  EXPECT_EQ(ParamSetFromDer(Bytes{0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x23, 0x01}), GostParamSet::CryptoProA);
}

TEST(GostParamSets, UnknownOrDamagedIdentifiersAreRejected) {
  const Bytes setA = ParamSetDer(GostParamSet::CryptoProA);
  const Bytes cases[] = {
      {},
      Bytes(setA.begin(), setA.end() - 1),  // truncated
      [&] {
        Bytes b = setA;
        b.push_back(0x00);
        return b;
      }(),                              // trailing byte
      DerOfOid("1.2.643.2.2.35.0"),     // the test parameter set
      DerOfOid("1.2.643.7.1.2.1.1.5"),  // past TC26's 256-bit sets
      DerOfOid("1.2.643.7.1.2.1.2.0"),  // TC26's 512-bit test set
      DerOfOid("1.2.840.10045.3.1.7"),  // P-256
  };
  for (const Bytes& der : cases) EXPECT_EQ(ParamSetFromDer(der), std::nullopt) << Hex(der);
}

TEST(GostParamSets, EachAlgorithmTakesItsOwnSets) {
  const std::pair<const char*, std::vector<GostAlgorithm>> cases[] = {
      {"1.2.643.2.2.35.1", {GostAlgorithm::R3410_2001, GostAlgorithm::R3410_2012_256}},
      {"1.2.643.2.2.36.1", {GostAlgorithm::R3410_2001, GostAlgorithm::R3410_2012_256}},
      {"1.2.643.7.1.2.1.1.1", {GostAlgorithm::R3410_2012_256}},
      {"1.2.643.7.1.2.1.1.4", {GostAlgorithm::R3410_2012_256}},
      {"1.2.643.7.1.2.1.2.1", {GostAlgorithm::R3410_2012_512}},
      {"1.2.643.7.1.2.1.2.3", {GostAlgorithm::R3410_2012_512}},
  };
  for (const auto& [oid, takers] : cases) {
    const std::optional<GostParamSet> paramSet = ParamSetFromDer(DerOfOid(oid));
    ASSERT_TRUE(paramSet.has_value()) << oid;
    EXPECT_EQ(Hex(ParamSetDer(*paramSet)), Hex(DerOfOid(oid)));
    for (GostAlgorithm algorithm :
         {GostAlgorithm::R3410_2001, GostAlgorithm::R3410_2012_256, GostAlgorithm::R3410_2012_512}) {
      EXPECT_EQ(ParamSetFits(algorithm, *paramSet), std::ranges::count(takers, algorithm) == 1)
          << oid << " " << static_cast<int>(algorithm);
    }
  }
}

TEST(GostDigests, DerIdentifiersAndSizes) {
  const std::tuple<GostDigest, const char*, std::size_t> cases[] = {
      {GostDigest::R3411_94, "1.2.643.2.2.30.1", 32},
      {GostDigest::R3411_2012_256, "1.2.643.7.1.1.2.2", 32},
      {GostDigest::R3411_2012_512, "1.2.643.7.1.1.2.3", 64},
  };
  for (const auto& [digest, oid, size] : cases) {
    EXPECT_EQ(Hex(DigestDer(digest)), Hex(DerOfOid(oid)));
    EXPECT_EQ(DigestFromDer(DerOfOid(oid)), digest);
    EXPECT_EQ(DigestSize(digest), size);
  }
  EXPECT_EQ(DigestFromDer(DerOfOid("1.2.643.7.1.1.2.4")), std::nullopt);
  EXPECT_EQ(DigestOf(GostAlgorithm::R3410_2001), GostDigest::R3411_94);
  EXPECT_EQ(DigestOf(GostAlgorithm::R3410_2012_256), GostDigest::R3411_2012_256);
  EXPECT_EQ(DigestOf(GostAlgorithm::R3410_2012_512), GostDigest::R3411_2012_512);
}

class GostKeyGeneration : public ::testing::TestWithParam<ParamSetCase> {};

TEST_P(GostKeyGeneration, PublicValueIsTheSubjectPublicKeyContent) {
  const GostParamSet paramSet = GetParam().paramSet;
  const GostKeyPair pair = GenerateKeyPair(paramSet);
  ASSERT_EQ(pair.privateKey.size(), 32u);
  ASSERT_EQ(pair.publicKey.size(), 64u);
  EXPECT_NE(Hex(GenerateKeyPair(paramSet).publicKey), Hex(pair.publicKey));

  PkeyPtr key = MakeGostKeyPair(paramSet, pair.privateKey, pair.publicKey);
  unsigned char* spki = nullptr;
  const int spkiLength = i2d_PUBKEY(key.get(), &spki);
  ASSERT_GT(spkiLength, 0);
  const unsigned char* cursor = spki;
  X509_PUBKEY* decoded = d2i_X509_PUBKEY(nullptr, &cursor, spkiLength);
  OPENSSL_free(spki);
  ASSERT_NE(decoded, nullptr);
  const unsigned char* keyBits = nullptr;
  int keyBitsLength = 0;
  X509_ALGOR* algorithm = nullptr;
  ASSERT_EQ(X509_PUBKEY_get0_param(nullptr, &keyBits, &keyBitsLength, &algorithm, decoded), 1);
  // subjectPublicKey holds OCTET STRING (64 bytes) = X || Y little-endian.
  EXPECT_EQ(Hex(ByteView(keyBits, static_cast<std::size_t>(keyBitsLength))), "0440" + Hex(pair.publicKey));
  // The parameters name the set first (the digest parameters follow).
  const ASN1_OBJECT* algorithmOid = nullptr;
  int parameterType = 0;
  const void* parameter = nullptr;
  X509_ALGOR_get0(&algorithmOid, &parameterType, &parameter, algorithm);
  EXPECT_EQ(OBJ_obj2nid(algorithmOid), NID_id_GostR3410_2001);
  ASSERT_EQ(parameterType, V_ASN1_SEQUENCE);
  const auto* parameters = static_cast<const ASN1_STRING*>(parameter);
  const Bytes setDer = ParamSetDer(paramSet);
  const std::string parametersHex =
      Hex(ByteView(ASN1_STRING_get0_data(parameters), static_cast<std::size_t>(ASN1_STRING_length(parameters))));
  EXPECT_EQ(parametersHex.substr(4, 2 * setDer.size()), Hex(setDer));
  X509_PUBKEY_free(decoded);
}

// OpenSSL's own printer shows X and Y most significant byte first: they must be our
// little-endian halves reversed.
TEST_P(GostKeyGeneration, OpenSslCommandLineReadsTheSameCoordinates) {
  const ParamSetCase& c = GetParam();
  const GostKeyPair pair = GenerateKeyPair(c.paramSet);
  testing::TempDir dir;
  const std::string pem = testing::PublicKeyPem(c.paramSet, pair);
  testing::WriteFile(dir.File("pub.pem"), testing::BytesOf(pem));
  const testing::ToolResult shown = testing::Run("openssl pkey -engine gost -pubin -in " +
                                                 testing::Quoted(dir.File("pub.pem")) + " -text_pub -noout");
  ASSERT_EQ(shown.status, 0) << shown.output;

  // "X:<hex>" and "Y:<hex>", each on its own line.
  auto coordinate = [&](const std::string& label) {
    const std::size_t start = shown.output.find(label);
    if (start == std::string::npos) return std::string();
    const std::size_t from = start + label.size();
    return shown.output.substr(from, shown.output.find_first_not_of("0123456789ABCDEF", from) - from);
  };
  auto bigEndianHalf = [&](std::size_t offset) {
    Bytes half(pair.publicKey.begin() + static_cast<long>(offset),
               pair.publicKey.begin() + static_cast<long>(offset) + 32);
    std::reverse(half.begin(), half.end());
    std::string hex = Hex(half);
    hex.erase(0, std::min(hex.find_first_not_of('0'), hex.size() - 1));
    for (char& digit : hex) digit = static_cast<char>(std::toupper(digit));
    return hex;
  };
  // Compared as numbers: the printer drops leading zeros.
  auto number = [](std::string hex) { return hex.erase(0, std::min(hex.find_first_not_of('0'), hex.size() - 1)); };
  EXPECT_EQ(number(coordinate("X:")), bigEndianHalf(0)) << shown.output;
  EXPECT_EQ(number(coordinate("Y:")), bigEndianHalf(32)) << shown.output;
  EXPECT_NE(shown.output.find(c.commandLineName), std::string::npos) << shown.output;
}

INSTANTIATE_TEST_SUITE_P(AllSets, GostKeyGeneration, ::testing::ValuesIn(kParamSetCases),
                         [](const auto& instance) { return testing::ParamSetName(instance.param.paramSet); });

}  // namespace
}  // namespace ztsoft::crypto
