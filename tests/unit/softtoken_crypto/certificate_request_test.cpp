// The PKCS#10 request builder: subject order and string types, the requested extensions
// with their content, the GOST public key and signature, and OpenSSL's command line
// accepting what it builds.
#include "csr/certificate_request.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "crypto_test_support.h"

namespace ztsoft::csr {
namespace {

using crypto::Bytes;
using crypto::GostParamSet;
using crypto::testing::Hex;

// What libztcore hands over for an organisation: the texts of its request extensions.
const std::string kSigningTool = "СКЗИ \"Ламирен\" в составе изделия \"Zetora ГОСТ\"";

std::string SigningToolValue() {
  char length[3];
  std::snprintf(length, sizeof length, "%02x", static_cast<unsigned>(kSigningTool.size()));
  return "DER:0c" + std::string(length) + Hex(crypto::testing::BytesOf(kSigningTool));
}

TextPairs LibraryExtensions() {
  return {{"certificatePolicies", "1.2.643.100.113.1"},
          {"1.2.643.100.111", SigningToolValue()},
          {"extendedKeyUsage", "1.3.6.1.5.5.7.3.2,1.3.6.1.5.5.7.3.4,1.2.643.5.1.28.2"},
          {"keyUsage", "digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment"},
          {"subjectAltName", "email:ivanov@example.ru"}};
}

struct SubjectEntry {
  const char* oid;
  std::string given;
  int type;
  std::string content;
};

const SubjectEntry kSubject[] = {
    {"1.2.643.100.5", "NUMERICSTRING:304500116000157", V_ASN1_NUMERICSTRING, "304500116000157"},
    {"1.2.643.100.3", "NUMERICSTRING:11223344595", V_ASN1_NUMERICSTRING, "11223344595"},
    {"2.5.4.42", "Иван Иванович", V_ASN1_UTF8STRING, "Иван Иванович"},
    {"2.5.4.4", "Иванов", V_ASN1_UTF8STRING, "Иванов"},
    {"2.5.4.3", "ООО \"Ромашка\"", V_ASN1_UTF8STRING, "ООО \"Ромашка\""},
    {"2.5.4.7", "г. Москва", V_ASN1_UTF8STRING, "г. Москва"},
    {"2.5.4.8", "77 г. Москва", V_ASN1_UTF8STRING, "77 г. Москва"},
    {"2.5.4.6", "RU", V_ASN1_PRINTABLESTRING, "RU"},
    {"1.2.840.113549.1.9.1", "ivanov@example.ru", V_ASN1_IA5STRING, "ivanov@example.ru"},
    {"1.2.643.3.131.1.1", "NUMERICSTRING:007701234567", V_ASN1_NUMERICSTRING, "007701234567"},
    {"1.2.643.100.1", "NUMERICSTRING:1027700132195", V_ASN1_NUMERICSTRING, "1027700132195"},
    {"2.5.4.11", "Отдел продаж", V_ASN1_UTF8STRING, "Отдел продаж"},
    {"2.5.4.10", "ООО \"Ромашка\"", V_ASN1_UTF8STRING, "ООО \"Ромашка\""},
    {"2.5.4.12", "Генеральный директор", V_ASN1_UTF8STRING, "Генеральный директор"},
    {"2.5.4.9", "ул. Ленина, д. 1", V_ASN1_UTF8STRING, "ул. Ленина, д. 1"},
    {"1.2.840.113549.1.9.2", "КПП=770101001", V_ASN1_UTF8STRING, "КПП=770101001"},
};

TextPairs LibrarySubject() {
  TextPairs pairs;
  for (const SubjectEntry& entry : kSubject) pairs.emplace_back(entry.oid, entry.given);
  return pairs;
}

struct DecodedRequest {
  explicit DecodedRequest(const Bytes& der) {
    const unsigned char* cursor = der.data();
    request.reset(d2i_X509_REQ(nullptr, &cursor, static_cast<long>(der.size())));
  }
  crypto::X509ReqPtr request;
};

std::string Text(const ASN1_STRING* value) {
  return {reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
          static_cast<std::size_t>(ASN1_STRING_length(value))};
}

std::string Dotted(const ASN1_OBJECT* object) {
  char buffer[128];
  OBJ_obj2txt(buffer, sizeof buffer, object, 1);
  return buffer;
}

Bytes Build(GostParamSet paramSet, const crypto::GostKeyPair& pair, const TextPairs& subject,
            const TextPairs& extensions) {
  Bytes der;
  std::string reason;
  EXPECT_EQ(BuildCertificateRequest(paramSet, pair.privateKey, pair.publicKey, subject, extensions, &der, &reason),
            CKR_OK)
      << reason;
  return der;
}

TEST(CertificateRequest, CarriesTheSubjectInOrderWithItsStringTypes) {
  const crypto::GostKeyPair pair = crypto::GenerateKeyPair(GostParamSet::CryptoProA);
  const DecodedRequest decoded(Build(GostParamSet::CryptoProA, pair, LibrarySubject(), LibraryExtensions()));
  ASSERT_TRUE(decoded.request);
  X509_REQ* request = decoded.request.get();
  EXPECT_EQ(X509_REQ_get_version(request), 0);
  const X509_NAME* name = X509_REQ_get_subject_name(request);
  ASSERT_EQ(X509_NAME_entry_count(name), static_cast<int>(std::size(kSubject)));
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const SubjectEntry& expected = kSubject[i];
    SCOPED_TRACE(expected.oid);
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    EXPECT_EQ(Dotted(X509_NAME_ENTRY_get_object(entry)), expected.oid);
    EXPECT_EQ(X509_NAME_ENTRY_set(entry), i) << "each attribute is its own RDN";
    EXPECT_EQ(ASN1_STRING_type(X509_NAME_ENTRY_get_data(entry)), expected.type);
    EXPECT_EQ(Text(X509_NAME_ENTRY_get_data(entry)), expected.content);
  }
}

TEST(CertificateRequest, CarriesTheRequestedExtensions) {
  const crypto::GostKeyPair pair = crypto::GenerateKeyPair(GostParamSet::CryptoProA);
  const DecodedRequest decoded(Build(GostParamSet::CryptoProA, pair, LibrarySubject(), LibraryExtensions()));
  ASSERT_TRUE(decoded.request);
  STACK_OF(X509_EXTENSION)* extensions = X509_REQ_get_extensions(decoded.request.get());
  ASSERT_NE(extensions, nullptr);
  ASSERT_EQ(sk_X509_EXTENSION_num(extensions), 5);
  const char* const kOids[] = {"2.5.29.32", "1.2.643.100.111", "2.5.29.37", "2.5.29.15", "2.5.29.17"};
  for (int i = 0; i < 5; ++i) {
    X509_EXTENSION* extension = sk_X509_EXTENSION_value(extensions, i);
    EXPECT_EQ(Dotted(X509_EXTENSION_get_object(extension)), kOids[i]);
    EXPECT_EQ(X509_EXTENSION_get_critical(extension), 0) << kOids[i];
  }

  auto* policies = static_cast<CERTIFICATEPOLICIES*>(X509V3_EXT_d2i(sk_X509_EXTENSION_value(extensions, 0)));
  ASSERT_NE(policies, nullptr);
  ASSERT_EQ(sk_POLICYINFO_num(policies), 1);
  EXPECT_EQ(Dotted(sk_POLICYINFO_value(policies, 0)->policyid), "1.2.643.100.113.1");
  CERTIFICATEPOLICIES_free(policies);

  const ASN1_OCTET_STRING* toolValue = X509_EXTENSION_get_data(sk_X509_EXTENSION_value(extensions, 1));
  const unsigned char* cursor = ASN1_STRING_get0_data(toolValue);
  ASN1_UTF8STRING* tool = d2i_ASN1_UTF8STRING(nullptr, &cursor, ASN1_STRING_length(toolValue));
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(Text(tool), kSigningTool);
  ASN1_UTF8STRING_free(tool);

  auto* usages = static_cast<EXTENDED_KEY_USAGE*>(X509V3_EXT_d2i(sk_X509_EXTENSION_value(extensions, 2)));
  ASSERT_NE(usages, nullptr);
  std::string usageList;
  for (int i = 0; i < sk_ASN1_OBJECT_num(usages); ++i) usageList += Dotted(sk_ASN1_OBJECT_value(usages, i)) + ",";
  EXPECT_EQ(usageList, "1.3.6.1.5.5.7.3.2,1.3.6.1.5.5.7.3.4,1.2.643.5.1.28.2,");
  EXTENDED_KEY_USAGE_free(usages);

  auto* keyUsage = static_cast<ASN1_BIT_STRING*>(X509V3_EXT_d2i(sk_X509_EXTENSION_value(extensions, 3)));
  ASSERT_NE(keyUsage, nullptr);
  for (int bit = 0; bit < 9; ++bit) EXPECT_EQ(ASN1_BIT_STRING_get_bit(keyUsage, bit), bit < 4 ? 1 : 0) << bit;
  ASN1_BIT_STRING_free(keyUsage);

  auto* altNames = static_cast<GENERAL_NAMES*>(X509V3_EXT_d2i(sk_X509_EXTENSION_value(extensions, 4)));
  ASSERT_NE(altNames, nullptr);
  ASSERT_EQ(sk_GENERAL_NAME_num(altNames), 1);
  const GENERAL_NAME* altName = sk_GENERAL_NAME_value(altNames, 0);
  ASSERT_EQ(altName->type, GEN_EMAIL);
  EXPECT_EQ(Text(altName->d.rfc822Name), "ivanov@example.ru");
  GENERAL_NAMES_free(altNames);
  sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
}

TEST(CertificateRequest, AnEmptySubjectAndNoExtensionsStillMakeAValidRequest) {
  const crypto::GostKeyPair pair = crypto::GenerateKeyPair(GostParamSet::CryptoProA);
  const DecodedRequest decoded(Build(GostParamSet::CryptoProA, pair, {}, {}));
  ASSERT_TRUE(decoded.request);
  EXPECT_EQ(X509_NAME_entry_count(X509_REQ_get_subject_name(decoded.request.get())), 0);
  STACK_OF(X509_EXTENSION)* extensions = X509_REQ_get_extensions(decoded.request.get());
  EXPECT_EQ(sk_X509_EXTENSION_num(extensions), extensions == nullptr ? -1 : 0);
  sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
  EXPECT_EQ(X509_REQ_verify(decoded.request.get(), X509_REQ_get0_pubkey(decoded.request.get())), 1);
}

class CertificateRequestForEachSet : public ::testing::TestWithParam<GostParamSet> {};

// The key and signature of the request, read back by OpenSSL on its own: the API decodes
// the SubjectPublicKeyInfo, the command line checks the self-signature.
TEST_P(CertificateRequestForEachSet, CarriesTheKeyAndVerifiesWithOpenSsl) {
  const GostParamSet paramSet = GetParam();
  const crypto::GostKeyPair pair = crypto::GenerateKeyPair(paramSet);
  const Bytes der = Build(paramSet, pair, LibrarySubject(), LibraryExtensions());
  const DecodedRequest decoded(der);
  ASSERT_TRUE(decoded.request);
  EXPECT_EQ(X509_REQ_get_signature_nid(decoded.request.get()), NID_id_GostR3411_94_with_GostR3410_2001);
  const unsigned char* keyBits = nullptr;
  int keyBitsLength = 0;
  ASSERT_EQ(X509_PUBKEY_get0_param(nullptr, &keyBits, &keyBitsLength, nullptr,
                                   X509_REQ_get_X509_PUBKEY(decoded.request.get())),
            1);
  EXPECT_EQ(Hex(crypto::ByteView(keyBits, static_cast<std::size_t>(keyBitsLength))), "0440" + Hex(pair.publicKey));
  EXPECT_EQ(X509_REQ_verify(decoded.request.get(), X509_REQ_get0_pubkey(decoded.request.get())), 1);

  crypto::testing::TempDir dir;
  crypto::testing::WriteFile(dir.File("r.der"), der);
  const crypto::testing::ToolResult checked = crypto::testing::Run(
      "openssl req -engine gost -inform DER -in " + crypto::testing::Quoted(dir.File("r.der")) + " -verify -noout");
  EXPECT_EQ(checked.status, 0) << checked.output;
  EXPECT_NE(checked.output.find("verify OK"), std::string::npos) << checked.output;
}

INSTANTIATE_TEST_SUITE_P(AllSets, CertificateRequestForEachSet, ::testing::ValuesIn(crypto::testing::kAllParamSets),
                         [](const auto& instance) { return crypto::testing::ParamSetName(instance.param); });

}  // namespace
}  // namespace ztsoft::csr
