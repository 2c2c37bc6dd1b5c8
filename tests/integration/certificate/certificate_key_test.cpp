// The token-independent half of certificate installation: which file contents become
// which DER bytes, and which certificates carry a given key value under the key's own
// GOST algorithm.
#include "convert/certificate_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "certificate_text.h"
#include "crafted_certificate.h"
#include "runtime/allocation_registry.h"

namespace zt::test {
namespace {

Bytes KeyValue(uint8_t seed = 0x11, std::size_t length = 64) {
  Bytes key(length);
  for (std::size_t i = 0; i < length; ++i) key[i] = static_cast<uint8_t>(seed + 7 * i);
  return key;
}

Bytes Concat(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

Bytes Flipped(Bytes bytes, std::size_t index) {
  bytes[index] ^= 0x01;
  return bytes;
}

constexpr const char* kGostR3410_2012_256Oid = "1.2.643.7.1.1.1.1";
constexpr const char* kGostR3410_2012_512Oid = "1.2.643.7.1.1.1.2";

CertificateKeyMatch Match(const Bytes& certificate, const Bytes& key, const char* keyAlgorithm = kGostR3410_2001Oid) {
  return MatchCertificateKey(certificate.data(), certificate.size(), key.data(), key.size(), keyAlgorithm);
}

struct SubjectKeyCase {
  const char* name;
  Bytes subjectPublicKey;
  std::string algorithmOid;
  CertificateKeyMatch expected;
};

TEST(MatchCertificateKey, ComparesTheKeyBytesInsideTheOctetString) {
  const Bytes key = KeyValue();
  Bytes longKey = KeyValue(0x11, 128);
  const SubjectKeyCase cases[] = {
      {"the key as a GOST certificate holds it", GostSubjectPublicKey(key), kGostR3410_2001Oid,
       CertificateKeyMatch::kMatch},
      {"the length in long form", Concat({0x04, 0x81, 0x40}, key), kGostR3410_2001Oid, CertificateKeyMatch::kMatch},
      {"the length in four bytes", Concat({0x04, 0x84, 0x00, 0x00, 0x00, 0x40}, key), kGostR3410_2001Oid,
       CertificateKeyMatch::kMatch},
      {"a header that is no OCTET STRING's", Concat({0xff, 0xff}, key), kGostR3410_2001Oid,
       CertificateKeyMatch::kMismatch},
      {"another tag", Concat({0x03, 0x40}, key), kGostR3410_2001Oid, CertificateKeyMatch::kMismatch},
      {"rsaEncryption around the key bytes", GostSubjectPublicKey(key), "1.2.840.113549.1.1.1",
       CertificateKeyMatch::kMismatch},
      {"id-ecPublicKey around the key bytes", GostSubjectPublicKey(key), "1.2.840.10045.2.1",
       CertificateKeyMatch::kMismatch},
      {"a GOST R 34.10-2012 certificate for a 2001 key", GostSubjectPublicKey(key), kGostR3410_2012_256Oid,
       CertificateKeyMatch::kMismatch},
      {"first key byte differs", Concat({0x04, 0x40}, Flipped(key, 0)), kGostR3410_2001Oid,
       CertificateKeyMatch::kMismatch},
      {"last key byte differs", Concat({0x04, 0x40}, Flipped(key, 63)), kGostR3410_2001Oid,
       CertificateKeyMatch::kMismatch},
      {"one byte more", Concat(Concat({0x04, 0x41}, key), {0x00}), kGostR3410_2001Oid, CertificateKeyMatch::kMismatch},
      {"one byte less", Concat({0x04, 0x3f}, Bytes(key.begin(), key.end() - 1)), kGostR3410_2001Oid,
       CertificateKeyMatch::kMismatch},
      {"the key without its header", key, kGostR3410_2001Oid, CertificateKeyMatch::kMismatch},
      {"a 128-byte key starting with the key", GostSubjectPublicKey(longKey), kGostR3410_2001Oid,
       CertificateKeyMatch::kMismatch},
      {"an empty subjectPublicKey", {}, kGostR3410_2001Oid, CertificateKeyMatch::kMismatch},
      {"garbage of another length", {0x01, 0x02, 0x03}, "1.2.3.4", CertificateKeyMatch::kMismatch},
  };
  for (const SubjectKeyCase& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const Bytes certificate = CraftCertificate(testCase.subjectPublicKey, testCase.algorithmOid);
    ASSERT_FALSE(certificate.empty());
    EXPECT_EQ(Match(certificate, key), testCase.expected);
  }
}

TEST(MatchCertificateKey, EachAlgorithmMatchesItsOwnKeysOnly) {
  const Bytes key256 = KeyValue(0x22, 64);
  const Bytes key512 = KeyValue(0x22, 128);
  EXPECT_EQ(
      Match(CraftCertificate(GostSubjectPublicKey(key256), kGostR3410_2012_256Oid), key256, kGostR3410_2012_256Oid),
      CertificateKeyMatch::kMatch);
  // 04 81 80 and the 128 bytes.
  const Bytes certificate512 = CraftCertificate(GostSubjectPublicKey(key512), kGostR3410_2012_512Oid);
  EXPECT_EQ(Match(certificate512, key512, kGostR3410_2012_512Oid), CertificateKeyMatch::kMatch);
  EXPECT_EQ(Match(certificate512, key512, kGostR3410_2012_256Oid), CertificateKeyMatch::kMismatch);
  EXPECT_EQ(Match(certificate512, KeyValue(0x23, 128), kGostR3410_2012_512Oid), CertificateKeyMatch::kMismatch);
  EXPECT_EQ(Match(certificate512, Bytes(key512.begin(), key512.begin() + 64), kGostR3410_2012_512Oid),
            CertificateKeyMatch::kMismatch);
  // Only the sizes of GOST keys are keys.
  for (std::size_t length : {63u, 65u, 127u, 129u, 300u}) {
    SCOPED_TRACE(length);
    const Bytes key = KeyValue(0x22, length);
    EXPECT_EQ(Match(CraftCertificate(GostSubjectPublicKey(key)), key), CertificateKeyMatch::kMismatch);
  }
  EXPECT_EQ(Match(CraftCertificate(GostSubjectPublicKey(key256)), key256, nullptr), CertificateKeyMatch::kMismatch);
}

TEST(MatchCertificateKey, BytesThatAreNotOneCertificateAreRefused) {
  const Bytes key = KeyValue();
  const Bytes good = CraftCertificate(GostSubjectPublicKey(key));
  ASSERT_EQ(Match(good, key), CertificateKeyMatch::kMatch);
  const std::string text = "neither base64 nor a certificate";
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"truncated by one byte", Bytes(good.begin(), good.end() - 1)},
      {"cut in half", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
      {"the outer header alone", Bytes(good.begin(), good.begin() + 4)},
      {"a trailing byte", Concat(good, {0x00})},
      {"two certificates", Concat(good, good)},
      {"text", Bytes(text.begin(), text.end())},
      {"an empty SEQUENCE", {0x30, 0x00}},
      {"a length beyond the data", {0x30, 0x84, 0x7f, 0xff, 0xff, 0xff, 0x30}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(Match(testCase.bytes, key), CertificateKeyMatch::kNotACertificate);
  }
  EXPECT_EQ(MatchCertificateKey(nullptr, 0, key.data(), key.size(), kGostR3410_2001Oid),
            CertificateKeyMatch::kNotACertificate);
}

TEST(MatchCertificateKey, EveryTruncationOrSingleByteDamageIsHandled) {
  const Bytes key = KeyValue();
  const Bytes good = CraftCertificate(GostSubjectPublicKey(key));
  for (std::size_t length = 0; length < good.size(); ++length) {
    EXPECT_EQ(Match(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)), key),
              CertificateKeyMatch::kNotACertificate)
        << length;
  }
  // Damage anywhere is a refusal, a mismatch or (outside the key bytes) a match; inside
  // the key bytes it is never a match.
  const std::size_t keyOffset = std::search(good.begin(), good.end(), key.begin(), key.end()) - good.begin();
  ASSERT_LT(keyOffset, good.size());
  for (std::size_t index = 0; index < good.size(); ++index) {
    const CertificateKeyMatch result = Match(Flipped(good, index), key);
    if (index >= keyOffset && index < keyOffset + key.size()) {
      EXPECT_NE(result, CertificateKeyMatch::kMatch) << index;
    }
  }
}

Bytes CertificateBytesOf(const std::string& content) {
  uint8_t* block = NewBytes(content.size(), "test file content").release();
  std::copy(content.begin(), content.end(), block);
  CertificateBytes result = CertificateBytesOfFile(TrackedArray<uint8_t>(block), static_cast<uint32_t>(content.size()));
  if (result.data == nullptr) return {};
  return {result.data.get(), result.data.get() + result.size};
}

TEST(CertificateBytesOfFile, AcceptsDerPlainBase64AndPemWithAnyLabel) {
  const Bytes der = CraftCertificate(GostSubjectPublicKey(KeyValue()));
  const std::string base64 = Base64(der);
  const std::string derText(der.begin(), der.end());
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"DER", derText},
      {"plain base64", base64},
      {"plain base64 in CR LF lines", WithLineBreaks(base64, 64, "\r\n")},
      {"plain base64 with spaces and tabs", WithLineBreaks(base64, 16, " \t")},
      {"one-line PEM", "-----BEGIN CERTIFICATE-----" + base64 + "-----END CERTIFICATE-----"},
      {"PEM in LF lines",
       "-----BEGIN CERTIFICATE-----\n" + WithLineBreaks(base64, 64, "\n") + "-----END CERTIFICATE-----\n"},
      {"PEM with another label", "-----BEGIN X509 CERTIFICATE-----\r\n" + WithLineBreaks(base64, 76, "\r\n") +
                                     "-----END X509 CERTIFICATE-----\r\n"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const std::size_t entriesBefore = RegistryEntryCount();
    EXPECT_EQ(CertificateBytesOf(testCase.content), der);
    EXPECT_EQ(RegistryEntryCount(), entriesBefore);
  }
}

TEST(CertificateBytesOfFile, KeepsContentThatIsNotBase64AsItIs) {
  const std::string text = "neither base64 nor a certificate!\n";
  const std::string noBase64 = "-----BEGIN CERTIFICATE-----\n*\n-----END CERTIFICATE-----\n";
  for (const std::string& content : {text, noBase64, std::string(1, '\0'), std::string("\x30\x82\x01", 3)}) {
    const std::size_t entriesBefore = RegistryEntryCount();
    EXPECT_EQ(CertificateBytesOf(content), Bytes(content.begin(), content.end()));
    EXPECT_EQ(RegistryEntryCount(), entriesBefore);
  }
  CertificateBytes empty = CertificateBytesOfFile(TrackedArray<uint8_t>(NewBytes(0, "empty")), 0);
  EXPECT_EQ(empty.size, 0u);
}

}  // namespace
}  // namespace zt::test
