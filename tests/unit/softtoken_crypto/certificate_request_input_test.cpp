// The request builder refuses what it cannot encode faithfully, with CKR_ARGUMENTS_BAD, a
// reason and no output, and never throws; large but sane input still works.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include "crypto_test_support.h"
#include "csr/certificate_request.h"

namespace ztsoft::csr {
namespace {

using crypto::Bytes;
using crypto::GostParamSet;

struct BadInput {
  const char* what;
  TextPairs subject;
  TextPairs extensions;
  const char* reasonPart;  // a piece of the reason that names the fault
};

const BadInput kBadInputs[] = {
    {"empty OID", {{"", "x"}}, {}, "empty OID"},
    {"OID by name", {{"commonName", "x"}}, {}, "not a dotted"},
    {"OID with a letter", {{"2.5.4.x", "x"}}, {}, "not a dotted"},
    {"OID with an empty arc", {{"2.5..4", "x"}}, {}, "not a dotted"},
    {"OID with a trailing dot", {{"2.5.4.3.", "x"}}, {}, "not a dotted"},
    {"OID with a first arc above 2", {{"9.1", "x"}}, {}, "not a dotted"},
    {"OID with a leading zero", {{"2.5.4.03", "x"}}, {}, "not a dotted"},
    {"OID of one arc", {{"2", "x"}}, {}, "not a dotted"},
    {"OID with a space", {{" 2.5.4.3", "x"}}, {}, "not a dotted"},
    {"letter in a NumericString", {{"1.2.643.3.131.1.1", "NUMERICSTRING:77012a4567"}}, {}, "illegal characters"},
    {"empty NumericString", {{"1.2.643.3.131.1.1", "NUMERICSTRING:"}}, {}, "too short"},
    {"country of three letters", {{"2.5.4.6", "RUS"}}, {}, "too long"},
    {"country of one letter", {{"2.5.4.6", "R"}}, {}, "too short"},
    {"country outside PrintableString", {{"2.5.4.6", "R*"}}, {}, "illegal characters"},
    {"country in Cyrillic", {{"2.5.4.6", "РФ"}}, {}, "illegal characters"},
    {"e-mail outside ASCII", {{"1.2.840.113549.1.9.1", "иван@пример.рф"}}, {}, "illegal characters"},
    {"invalid UTF-8", {{"2.5.4.3", "\xff\xfe"}}, {}, "invalid utf8"},
    {"empty value", {{"2.5.4.3", ""}}, {}, "too short"},
    {"NUL inside a value", {{"2.5.4.3", std::string("a\0b", 3)}}, {}, "NUL"},
    {"huge value", {{"2.5.4.3", std::string(70000, 'a')}}, {}, "longer than"},
    {"unknown extension name", {}, {{"noSuchExtension", "x"}}, "unknown extension name"},
    {"empty extension name", {}, {{"", "x"}}, "empty name"},
    {"unknown key usage", {}, {{"keyUsage", "digitalSignature,flying"}}, "keyUsage"},
    {"huge unknown key usage", {}, {{"keyUsage", std::string(60000, 'x')}}, "keyUsage"},
    {"extended key usage that is no OID", {}, {{"extendedKeyUsage", "not an oid"}}, "extendedKeyUsage"},
    {"generic OID without DER", {}, {{"1.2.643.100.111", "plain text"}}, "1.2.643.100.111"},
    {"odd hexadecimal DER", {}, {{"1.2.643.100.111", "DER:0c0"}}, "1.2.643.100.111"},
    {"DER shorter than its length", {}, {{"1.2.643.100.111", "DER:0c05616263"}}, "not one DER element"},
    {"DER with bytes after it", {}, {{"1.2.643.100.111", "DER:0c0161ff"}}, "not one DER element"},
    {"empty DER", {}, {{"1.2.643.100.111", "DER:"}}, "1.2.643.100.111"},
    {"alternative name without a type", {}, {{"subjectAltName", "ivanov@example.ru"}}, "subjectAltName"},
    {"policy section that does not exist", {}, {{"certificatePolicies", "@policies"}}, "certificatePolicies"},
    {"extension given twice", {}, {{"keyUsage", "digitalSignature"}, {"keyUsage", "nonRepudiation"}}, "more than once"},
    {"NUL inside an extension value", {}, {{"keyUsage", std::string("digitalSignature\0,x", 19)}}, "NUL"},
};

class CertificateRequestInput : public ::testing::Test {
 protected:
  CK_RV BuildWith(const TextPairs& subject, const TextPairs& extensions, Bytes* der, std::string* reason) const {
    return BuildCertificateRequest(GostParamSet::CryptoProA, pair_.privateKey, pair_.publicKey, subject, extensions,
                                   der, reason);
  }
  // NOLINTNEXTLINE(misc-non-private-member-variables-in-classes): the fixture's state, for its test bodies
  const crypto::GostKeyPair pair_ = crypto::GenerateKeyPair(GostParamSet::CryptoProA);
};

TEST_F(CertificateRequestInput, RefusesWhatItCannotEncode) {
  for (const BadInput& bad : kBadInputs) {
    SCOPED_TRACE(bad.what);
    Bytes der{1, 2, 3};
    std::string reason;
    // A valid pair before the fault: nothing of it may come out.
    TextPairs subject = {{"2.5.4.3", "Иванов"}};
    subject.insert(subject.end(), bad.subject.begin(), bad.subject.end());
    EXPECT_EQ(BuildWith(subject, bad.extensions, &der, &reason), CKR_ARGUMENTS_BAD);
    EXPECT_TRUE(der.empty());
    EXPECT_NE(reason.find(bad.reasonPart), std::string::npos) << reason;
    EXPECT_LE(reason.size(), 1024u);
  }
}

TEST_F(CertificateRequestInput, RefusesKeysThatAreNoPair) {
  const crypto::GostKeyPair other = crypto::GenerateKeyPair(GostParamSet::CryptoProA);
  Bytes offCurve = pair_.publicKey;
  offCurve[5] ^= 0x01;
  struct BadKey {
    const char* what;
    crypto::SecretBytes privateKey;
    Bytes publicKey;
    const char* reasonPart;
  };
  const BadKey badKeys[] = {
      {"public key of another pair", pair_.privateKey, other.publicKey, "does not belong"},
      {"public key off the curve", pair_.privateKey, offCurve, "public key"},
      {"short public key", pair_.privateKey, Bytes(pair_.publicKey.begin(), pair_.publicKey.end() - 1), "public key"},
      {"no public key", pair_.privateKey, {}, "public key"},
      {"zero private key", crypto::SecretBytes(32), pair_.publicKey, "private key"},
      {"empty private key", crypto::SecretBytes(), pair_.publicKey, "private key"},
  };
  for (const BadKey& bad : badKeys) {
    Bytes der;
    std::string reason;
    EXPECT_EQ(BuildCertificateRequest(GostParamSet::CryptoProA, bad.privateKey, bad.publicKey, {{"2.5.4.3", "x"}}, {},
                                      &der, &reason),
              CKR_ARGUMENTS_BAD)
        << bad.what;
    EXPECT_TRUE(der.empty()) << bad.what;
    EXPECT_NE(reason.find(bad.reasonPart), std::string::npos) << bad.what << ": " << reason;
  }
}

TEST_F(CertificateRequestInput, NullOutputsAreHandled) {
  std::string reason;
  EXPECT_EQ(BuildWith({}, {}, nullptr, &reason), CKR_ARGUMENTS_BAD);
  EXPECT_FALSE(reason.empty());
  Bytes der;
  EXPECT_EQ(BuildWith({}, {}, &der, nullptr), CKR_OK);
  EXPECT_EQ(BuildWith({{"", ""}}, {}, &der, nullptr), CKR_ARGUMENTS_BAD);
}

// Large values, many attributes and unusual but valid notations still give a request
// that verifies and keeps every value whole.
TEST_F(CertificateRequestInput, LargeAndUnusualInputStillWorks) {
  TextPairs subject;
  std::string longName;
  for (int i = 0; i < 30000; ++i) longName += "я";  // 60000 bytes
  subject.emplace_back("2.5.4.4", longName);        // a surname may have up to 32768 characters
  for (int i = 0; i < 200; ++i) subject.emplace_back("2.5.4.11", "unit " + std::to_string(i));
  subject.emplace_back("1.3.6.1.4.1.99999.1", "an attribute OpenSSL has no name for");
  subject.emplace_back("1.2.840.113549.1.9.2", "NUMERICSTRING:773 601 001");  // spaces are numeric
  const TextPairs extensions = {{"keyUsage", "critical,digitalSignature"},
                                {"1.3.6.1.4.1.99999.2", "ASN1:UTF8String:текст"},
                                {"subjectKeyIdentifier", "hash"}};
  Bytes der;
  std::string reason;
  ASSERT_EQ(BuildWith(subject, extensions, &der, &reason), CKR_OK) << reason;
  const unsigned char* cursor = der.data();
  crypto::X509ReqPtr request(d2i_X509_REQ(nullptr, &cursor, static_cast<long>(der.size())));
  ASSERT_TRUE(request);
  EXPECT_EQ(X509_REQ_verify(request.get(), X509_REQ_get0_pubkey(request.get())), 1);
  const X509_NAME* name = X509_REQ_get_subject_name(request.get());
  ASSERT_EQ(X509_NAME_entry_count(name), static_cast<int>(subject.size()));
  EXPECT_EQ(ASN1_STRING_length(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, 0))), 60000);
  STACK_OF(X509_EXTENSION)* requested = X509_REQ_get_extensions(request.get());
  ASSERT_EQ(sk_X509_EXTENSION_num(requested), 3);
  EXPECT_EQ(X509_EXTENSION_get_critical(sk_X509_EXTENSION_value(requested, 0)), 1);
  sk_X509_EXTENSION_pop_free(requested, X509_EXTENSION_free);
}

}  // namespace
}  // namespace ztsoft::csr
