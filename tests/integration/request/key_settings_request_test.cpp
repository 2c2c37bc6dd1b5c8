// The key and subject settings end to end: ZTCORE_KEY_ALGORITHM and ZTCORE_KEY_PARAMSET
// choose the key pair of new containers and so the algorithms of their requests (built by
// the module or the library); ZTCORE_SUBJECT_RULES=2021 puts an organisation's INN in as
// INNLE; an unknown value of any of them fails Init with 0x8000010 and a log line.
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <p11-kit/pkcs11.h>
#include <p11-kit/pkcs11x.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "../../unit/common/every_field_request.h"
#include "fixtures/fresh_token_store.h"
#include "request_inspection.h"
#include "runtime/allocation_registry.h"
#include "ztcore.h"

namespace zt::test {
namespace {

// The environment is shared by the whole process, so these names are the state that could leak
// from one test into the next. TearDown clears the whole list, and one test sets each name to an
// empty value. A new setting used by these tests belongs here too. The tests set the key and
// subject settings before Init, but switch the builder between requests without calling Init
// again.
constexpr const char* kSettings[] = {"ZTCORE_KEY_ALGORITHM", "ZTCORE_KEY_PARAMSET", "ZTCORE_SUBJECT_RULES",
                                     "ZTCORE_REQUEST_BUILDER"};

// Each test gets its own token directory and starts with none of the settings left over from the
// test before it.
class KeySettingsRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(store_.Directory().empty());
    // The log is later removed and read by the bare name ztcore.log, so the working directory must
    // be this test's own. A failed assertion here also keeps the test body from running.
    ASSERT_EQ(chdir(store_.Directory().c_str()), 0);
  }
  // Runs even when an ASSERT leaves the test body early, before the unsetenv calls inside its
  // loops are reached.
  void TearDown() override {
    for (const char* name : kSettings) unsetenv(name);
  }

  // NOLINTNEXTLINE(misc-non-private-member-variables-in-classes): the fixture's state, for its test bodies
  FreshTokenStore store_;
};

// "prefix" and the number: a name per container.
std::string Numbered(const char* prefix, int number) {
  std::string name(prefix);
  name += std::to_string(number);
  return name;
}

// The last argument, 1, asks for the numeric form even when OpenSSL has a name for the object, so
// the result compares directly with the dotted strings in the tables.
std::string Dotted(const ASN1_OBJECT* object) {
  char text[128] = {};
  OBJ_obj2txt(text, sizeof text, object, 1);
  return text;
}

// A field stays empty when its part could not be read. The expected values are not empty, so the
// comparison then fails instead of passing unnoticed.
struct RequestAlgorithms {
  std::string publicKey;      // subjectPublicKeyInfo algorithm
  std::string signature;      // signatureAlgorithm
  std::string keyParameters;  // DER of the subjectPublicKeyInfo parameters (a SEQUENCE), as hex
};

// Takes the algorithms from the request with OpenSSL's parser, independently of the code that
// built it. The get0 calls return pointers into the request, so everything is copied into strings
// before the request is freed on return.
RequestAlgorithms AlgorithmsOf(const Bytes& der) {
  // d2i_X509_REQ moves the pointer it is given past the parsed bytes, so it gets a copy.
  const unsigned char* cursor = der.data();
  std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> request(
      d2i_X509_REQ(nullptr, &cursor, static_cast<long>(der.size())), X509_REQ_free);
  RequestAlgorithms algorithms;
  if (!request) return algorithms;
  ASN1_OBJECT* keyAlgorithm = nullptr;
  const void* parameter = nullptr;
  int parameterType = 0;
  X509_ALGOR* keyAlgor = nullptr;
  if (X509_PUBKEY_get0_param(&keyAlgorithm, nullptr, nullptr, &keyAlgor, X509_REQ_get_X509_PUBKEY(request.get())) ==
      1) {
    algorithms.publicKey = Dotted(keyAlgorithm);
    X509_ALGOR_get0(nullptr, &parameterType, &parameter, keyAlgor);
    // For a SEQUENCE, OpenSSL keeps the complete encoding, tag and length included, which is why
    // the expected hex strings start with 30. Parameters of another type leave keyParameters
    // empty.
    if (parameterType == V_ASN1_SEQUENCE) {
      const auto* sequence = static_cast<const ASN1_STRING*>(parameter);
      static const char kDigits[] = "0123456789abcdef";
      for (int i = 0; i < ASN1_STRING_length(sequence); ++i) {
        const uint8_t byte = ASN1_STRING_get0_data(sequence)[i];
        // High half first: the byte 0x2a becomes "2a".
        algorithms.keyParameters += kDigits[byte >> 4];
        algorithms.keyParameters += kDigits[byte & 0x0f];
      }
    }
  }
  const X509_ALGOR* signature = nullptr;
  X509_REQ_get0_signature(request.get(), nullptr, &signature);
  const ASN1_OBJECT* signatureAlgorithm = nullptr;
  if (signature != nullptr) X509_ALGOR_get0(&signatureAlgorithm, nullptr, nullptr, signature);
  if (signatureAlgorithm != nullptr) algorithms.signature = Dotted(signatureAlgorithm);
  return algorithms;
}

// One row of settings with what must come out of it, both in the request and on the token. A null
// setting is left out of the environment, which is different from setting it to an empty text.
struct AlgorithmCase {
  const char* name;
  const char* algorithm;  // ZTCORE_KEY_ALGORITHM, null: not set
  const char* paramSet;   // ZTCORE_KEY_PARAMSET, null: not set
  CK_KEY_TYPE keyType;
  const char* publicKeyOid;
  const char* signatureOid;
  const char* keyParameters;  // hex of the parameters' SEQUENCE
};

// The rows with a TC26 set expect a SEQUENCE holding only the OID of that set: in 300b0609..., 0b
// is 11 bytes, two for the OID's tag and length and nine for its content. The other rows expect
// two OIDs in the SEQUENCE.
const AlgorithmCase kAlgorithmCases[] = {
    {"nothing set", nullptr, nullptr, CKK_GOSTR3410, "1.2.643.2.2.19", "1.2.643.2.2.3",
     "301206072a85030202230106072a850302021e01"},
    {"gost2012-256", "gost2012-256", nullptr, CKK_GOSTR3410, "1.2.643.7.1.1.1.1", "1.2.643.7.1.1.3.2",
     "301306072a85030202230106082a85030701010202"},
    {"gost2012-256 with TC26 256 B", "gost2012-256", "1.2.643.7.1.2.1.1.2", CKK_GOSTR3410, "1.2.643.7.1.1.1.1",
     "1.2.643.7.1.1.3.2", "300b06092a8503070102010102"},
    {"gost2012-512", "gost2012-512", nullptr, CKK_GOSTR3410_512, "1.2.643.7.1.1.1.2", "1.2.643.7.1.1.3.3",
     "301506092a850307010201020106082a85030701010203"},
    {"gost2012-512 with TC26 512 C", "gost2012-512", "1.2.643.7.1.2.1.2.3", CKK_GOSTR3410_512, "1.2.643.7.1.1.1.2",
     "1.2.643.7.1.1.3.3", "300b06092a8503070102010203"},
};

// Runs each row with both builders and checks the result twice: in the request file, and in the
// key type the token stored for both halves of the pair.
TEST_F(KeySettingsRequests, TheKeyAlgorithmChoosesTheKeysAndTheRequestsAlgorithms) {
  // Counts on across rows and builders, giving c0 to c9. All containers share one token, and a
  // repeated name would break the check for exactly one key of each class.
  int container = 0;
  for (const AlgorithmCase& c : kAlgorithmCases) {
    SCOPED_TRACE(c.name);
    if (c.algorithm != nullptr) setenv("ZTCORE_KEY_ALGORITHM", c.algorithm, 1);
    if (c.paramSet != nullptr) setenv("ZTCORE_KEY_PARAMSET", c.paramSet, 1);
    ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
    // Taken after Init, so that what Init itself registers is not counted as a leak of the
    // requests.
    const std::size_t registryBefore = RegistryEntryCount();
    for (const char* builder : {"module", "library"}) {
      SCOPED_TRACE(builder);
      setenv("ZTCORE_REQUEST_BUILDER", builder, 1);
      const std::string name = Numbered("c", container++);
      const std::u16string wideName = Wide(name);
      ZtCertRequest record = EveryField(2, wideName.c_str());
      const std::string path = store_.File(name + ".csr");
      ASSERT_EQ(CreateCertificateRequest(&record, Wide(path).c_str()), 1) << std::hex << GetErrorCode();
      std::string output;
      EXPECT_TRUE(OpensslVerifiesRequest(path, &output)) << output;
      std::optional<DecodedRequest> decoded = DecodeRequestFile(path);
      ASSERT_TRUE(decoded.has_value());
      const RequestAlgorithms algorithms = AlgorithmsOf(decoded->der);
      EXPECT_EQ(algorithms.publicKey, c.publicKeyOid);
      EXPECT_EQ(algorithms.signature, c.signatureOid);
      EXPECT_EQ(algorithms.keyParameters, c.keyParameters);

      TokenView token(SoftTokenPath());
      for (CK_OBJECT_CLASS objectClass : {CKO_PUBLIC_KEY, CKO_PRIVATE_KEY}) {
        const std::vector<CK_OBJECT_HANDLE> keys = token.Find(objectClass, name);
        ASSERT_EQ(keys.size(), 1u);
        std::optional<Bytes> keyType = token.Attribute(keys[0], CKA_KEY_TYPE);
        ASSERT_TRUE(keyType.has_value());
        CK_KEY_TYPE type = 0;
        // The token returns the attribute as raw bytes holding a CK_KEY_TYPE in the machine's own
        // layout.
        std::memcpy(&type, keyType->data(), sizeof type);
        EXPECT_EQ(type, c.keyType);
      }
    }
    unsetenv("ZTCORE_REQUEST_BUILDER");
    EXPECT_EQ(RegistryEntryCount(), registryBefore);
    // Rows with a null setting rely on this. Otherwise the 256-bit set of the third row would
    // still be there when the fourth asks for gost2012-512.
    unsetenv("ZTCORE_KEY_ALGORITHM");
    unsetenv("ZTCORE_KEY_PARAMSET");
  }
}

// Changes one variable at a time, so the parameter set rows are judged against the default 2001
// algorithm. The log must name the variable but must not contain the rejected value.
TEST_F(KeySettingsRequests, UnknownValuesFailInitWithALogLine) {
  const struct {
    const char* variable;
    const char* value;
    const char* logged;
  } cases[] = {
      {"ZTCORE_KEY_ALGORITHM", "rsa2048", "ZTCORE_KEY_ALGORITHM is not"},
      {"ZTCORE_KEY_ALGORITHM", "GOST2001", "ZTCORE_KEY_ALGORITHM is not"},
      {"ZTCORE_KEY_PARAMSET", "1.2.643.2.2.35.4", "ZTCORE_KEY_PARAMSET is not"},
      {"ZTCORE_KEY_PARAMSET", "X9", "ZTCORE_KEY_PARAMSET is not"},
      // Sets of another algorithm: TC26's sets are not for 2001 keys, 512-bit sets not for 256-bit keys.
      {"ZTCORE_KEY_PARAMSET", "1.2.643.7.1.2.1.1.1", "ZTCORE_KEY_PARAMSET is not"},
      {"ZTCORE_KEY_PARAMSET", "1.2.643.7.1.2.1.2.1", "ZTCORE_KEY_PARAMSET is not"},
      {"ZTCORE_SUBJECT_RULES", "2024", "ZTCORE_SUBJECT_RULES is not"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    // Several rows expect the same text, so a line left by the row before could satisfy the
    // search.
    std::remove("ztcore.log");
    setenv(c.variable, c.value, 1);
    EXPECT_EQ(Init(nullptr), 0);
    EXPECT_EQ(GetErrorCode(), LIBR_ARGUMENTS_BAD);
    // A missing log becomes an empty text, which fails the search below.
    const std::string log = ReadWholeFile("ztcore.log").value_or("");
    EXPECT_NE(log.find(std::string("Unknown setting: ") + c.logged), std::string::npos) << log;
    EXPECT_EQ(log.find(c.value), std::string::npos) << "the value is logged: " << log;
    unsetenv(c.variable);
  }
  setenv("ZTCORE_KEY_ALGORITHM", "gost2012-512", 1);
  // A 2001 set is refused once the algorithm is gost2012-512: the two settings are checked as a
  // pair.
  setenv("ZTCORE_KEY_PARAMSET", "1.2.643.2.2.35.1", 1);
  EXPECT_EQ(Init(nullptr), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_ARGUMENTS_BAD);
  // With a matching set Init succeeds, so the failures before it do not block a later attempt.
  setenv("ZTCORE_KEY_PARAMSET", "1.2.643.7.1.2.1.2.2", 1);
  EXPECT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
  // Empty values are no values: the defaults.
  for (const char* name : kSettings) setenv(name, "", 1);
  EXPECT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
}

// An unreadable request gives an empty subject. HasOid is then false as well, so a check that an
// OID is absent means something only beside a HasEntry check that must succeed.
std::vector<SubjectEntry> SubjectOf(const std::string& path) {
  std::optional<DecodedRequest> decoded = DecodeRequestFile(path);
  return decoded ? decoded->subject : std::vector<SubjectEntry>{};
}

bool HasEntry(const std::vector<SubjectEntry>& subject, const std::string& oid, int type, const std::string& value) {
  return std::ranges::find(subject, SubjectEntry{oid, type, value}) != subject.end();
}

bool HasOid(const std::vector<SubjectEntry>& subject, const std::string& oid) {
  return std::ranges::any_of(subject, [&](const SubjectEntry& entry) { return entry.oid == oid; });
}

// Kinds 1 and 4 must carry the INN under the INNLE OID and not under the INN one; for kinds 2 and
// 3 it is the reverse. Both builders must agree on this.
TEST_F(KeySettingsRequests, SubjectRules2021PutAnOrganisationsInnInAsInnLe) {
  setenv("ZTCORE_SUBJECT_RULES", "2021", 1);
  ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
  int container = 0;
  for (const char* builder : {"module", "library"}) {
    SCOPED_TRACE(builder);
    setenv("ZTCORE_REQUEST_BUILDER", builder, 1);
    for (uint32_t kind : {1u, 4u}) {
      const std::u16string name = Wide(Numbered("org", container++));
      ZtCertRequest record = EveryField(kind, name.c_str());
      // Replaces the record's INN with one of ten digits, the length INNLE takes; the requests
      // that keep INN show twelve, 007707083893.
      record.inn = u"7707083893";
      const std::string path = store_.File("org.csr");
      ASSERT_EQ(CreateCertificateRequest(&record, Wide(path).c_str()), 1) << std::hex << GetErrorCode();
      const std::vector<SubjectEntry> subject = SubjectOf(path);
      EXPECT_TRUE(HasEntry(subject, "1.2.643.100.4", V_ASN1_NUMERICSTRING, "7707083893")) << kind;
      EXPECT_FALSE(HasOid(subject, "1.2.643.3.131.1.1")) << kind;
      std::string output;
      EXPECT_TRUE(OpensslVerifiesRequest(path, &output)) << output;
    }
    // An entrepreneur's and a person's INN stay INN.
    for (uint32_t kind : {2u, 3u}) {
      const std::u16string name = Wide(Numbered("person", container++));
      ZtCertRequest record = EveryField(kind, name.c_str(), kind == 3 ? nullptr : u"info@romashka.ru");
      const std::string path = store_.File("person.csr");
      ASSERT_EQ(CreateCertificateRequest(&record, Wide(path).c_str()), 1) << std::hex << GetErrorCode();
      const std::vector<SubjectEntry> subject = SubjectOf(path);
      EXPECT_TRUE(HasEntry(subject, "1.2.643.3.131.1.1", V_ASN1_NUMERICSTRING, "007707083893")) << kind;
      EXPECT_FALSE(HasOid(subject, "1.2.643.100.4")) << kind;
    }
  }
  // INNLE is exactly ten digits; anything else fails before any token work.
  TokenView token(SoftTokenPath());
  const std::size_t objectsBefore = token.FindAll().size();
  // In turn: twelve digits, nine digits, then ten characters with a letter and ten with a space,
  // so neither the length nor the digits alone are enough.
  for (const char16_t* inn : {u"007707083893", u"770708389", u"770708389X", u"77070838 3"}) {
    ZtCertRequest record = EveryField(1, u"refused");
    record.inn = inn;
    EXPECT_EQ(CreateCertificateRequest(&record, Wide(store_.File("refused.csr")).c_str()), 0);
    EXPECT_EQ(GetErrorCode(), LIBR_ARGUMENTS_BAD);
  }
  // An unchanged count shows that no refused request left a key or other object behind.
  EXPECT_EQ(token.FindAll().size(), objectsBefore);
  EXPECT_FALSE(FileExists(store_.File("refused.csr")));
}

// The counterpart of the 2021 test: kind 1 again, but with no rules set its INN stays under the
// INN OID with all twelve digits.
TEST_F(KeySettingsRequests, WithoutSettingsTheSubjectKeepsInn) {
  ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
  ZtCertRequest record = EveryField(1, u"default");
  const std::string path = store_.File("default.csr");
  ASSERT_EQ(CreateCertificateRequest(&record, Wide(path).c_str()), 1) << std::hex << GetErrorCode();
  const std::vector<SubjectEntry> subject = SubjectOf(path);
  EXPECT_TRUE(HasEntry(subject, "1.2.643.3.131.1.1", V_ASN1_NUMERICSTRING, "007707083893"));
  EXPECT_FALSE(HasOid(subject, "1.2.643.100.4"));
}

}  // namespace
}  // namespace zt::test
