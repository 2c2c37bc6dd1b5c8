// CreateCertificateRequest and CreateRequest against the software token in a fresh
// store: the request file, its subject, extensions, key and signature as OpenSSL sees
// them, what each failure leaves behind, and the last error code across calls. The
// failures met through the fault proxy are in request_export_faults_test.cpp.
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../unit/common/every_field_request.h"
#include "fixtures/fresh_token_store.h"
#include "request_inspection.h"
#include "runtime/allocation_registry.h"
#include "ztcore.h"

namespace zt::test {
namespace {

// The subject entries of EveryField as OpenSSL decodes them; kAny stands for a string
// type the module may choose.
constexpr int kAny = -1;
const SubjectEntry kOgrnip{"1.2.643.100.5", V_ASN1_NUMERICSTRING, "304500116000157"};
const SubjectEntry kSnils{"1.2.643.100.3", V_ASN1_NUMERICSTRING, "11223344595"};
const SubjectEntry kGivenName{"2.5.4.42", kAny, "Иван Иванович"};
const SubjectEntry kSurname{"2.5.4.4", kAny, "Иванов"};
const SubjectEntry kCommonName{"2.5.4.3", kAny, "ООО \"Ромашка\""};
const SubjectEntry kLocality{"2.5.4.7", kAny, "Москва"};
const SubjectEntry kState{"2.5.4.8", kAny, "77 г. Москва"};
const SubjectEntry kCountry{"2.5.4.6", kAny, "RU"};
const SubjectEntry kEmail{"1.2.840.113549.1.9.1", kAny, "info@romashka.ru"};
const SubjectEntry kInn{"1.2.643.3.131.1.1", V_ASN1_NUMERICSTRING, "007707083893"};
const SubjectEntry kOgrn{"1.2.643.100.1", V_ASN1_NUMERICSTRING, "1027700132195"};
const SubjectEntry kUnit{"2.5.4.11", kAny, "Бухгалтерия"};
const SubjectEntry kOrganization{"2.5.4.10", kAny, "ООО \"Ромашка\""};
const SubjectEntry kTitle{"2.5.4.12", kAny, "Генеральный директор"};
const SubjectEntry kStreet{"2.5.4.9", kAny, "ул. Ленина, д. 1"};
const SubjectEntry kKpp{"1.2.840.113549.1.9.2", kAny, "КПП=773601001"};

// Types the test does not pin down are compared as kAny.
std::vector<SubjectEntry> WithFreeTypes(std::vector<SubjectEntry> actual, const std::vector<SubjectEntry>& expected) {
  for (std::size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
    if (expected[i].type == kAny) actual[i].type = kAny;
  }
  return actual;
}

Bytes Join(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

class RequestExports : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(store_.Directory().empty());
    // The library appends its log in the current directory: keep it inside the store.
    ASSERT_EQ(chdir(store_.Directory().c_str()), 0);
    ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
    registryBefore_ = RegistryEntryCount();
  }

  // The registry holds what it held before the exports ran.
  void ExpectRegistryUnchanged() { EXPECT_EQ(RegistryEntryCount(), registryBefore_); }

  std::string Path(const std::string& name) { return store_.File(name); }

  // NOLINTNEXTLINE(misc-non-private-member-variables-in-classes): the fixture's state, for its test bodies
  FreshTokenStore store_;
  // NOLINTNEXTLINE(misc-non-private-member-variables-in-classes): the fixture's state, for its test bodies
  std::size_t registryBefore_ = 0;
};

struct KindCase {
  const char* name;
  uint32_t kind;
  const char16_t* email;
  std::vector<SubjectEntry> subject;
};

class NewRequestKinds : public RequestExports, public ::testing::WithParamInterface<KindCase> {};

TEST_P(NewRequestKinds, WriteAVerifiableRequestWithTheKindsSubjectExtensionsAndKey) {
  const KindCase& c = GetParam();
  const std::string file = Path("request.csr");
  ZtCertRequest record = EveryField(c.kind, u"ключ-1", c.email);
  ASSERT_EQ(CreateCertificateRequest(&record, Wide(file).c_str()), 1) << std::hex << GetErrorCode();
  EXPECT_EQ(GetErrorCode(), 0u);
  ExpectRegistryUnchanged();

  std::optional<DecodedRequest> request = DecodeRequestFile(file);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(ReadWholeFile(file), RequestForm(request->der));
  std::string opensslOutput;
  EXPECT_TRUE(OpensslVerifiesRequest(file, &opensslOutput)) << opensslOutput;

  EXPECT_EQ(WithFreeTypes(request->subject, c.subject), c.subject);

  const bool withEmail = c.email != nullptr && c.email[0] != 0;
  std::vector<std::string> extensionOids;
  for (const auto& [oid, value] : request->extensions) extensionOids.push_back(oid);
  std::vector<std::string> expectedOids{"2.5.29.32", "1.2.643.100.111", "2.5.29.37", "2.5.29.15"};
  if (withEmail) expectedOids.emplace_back("2.5.29.17");
  ASSERT_EQ(extensionOids, expectedOids);
  EXPECT_EQ(PolicyOids(request->extensions[0].second), std::vector<std::string>{"1.2.643.100.113.1"});
  const std::string tool = "СКЗИ \"Ламирен\" в составе изделия \"Zetora ГОСТ\"";
  EXPECT_EQ(request->extensions[1].second,
            Join({0x0c, static_cast<uint8_t>(tool.size())}, Bytes(tool.begin(), tool.end())));
  EXPECT_EQ(ExtendedKeyUsageOids(request->extensions[2].second),
            (std::vector<std::string>{"1.3.6.1.5.5.7.3.2", "1.3.6.1.5.5.7.3.4", "1.2.643.5.1.28.2"}));
  EXPECT_EQ(KeyUsageBits(request->extensions[3].second), (std::vector<int>{0, 1, 2, 3}));
  if (withEmail) {
    EXPECT_EQ(EmailAltNames(request->extensions[4].second), std::vector<std::string>{"info@romashka.ru"});
  }

  TokenView token(SoftTokenPath());
  auto privateKeys = token.Find(CKO_PRIVATE_KEY, "ключ-1");
  auto publicKeys = token.Find(CKO_PUBLIC_KEY, "ключ-1");
  ASSERT_EQ(privateKeys.size(), 1u);
  ASSERT_EQ(publicKeys.size(), 1u);
  std::optional<Bytes> value = token.Attribute(publicKeys[0], CKA_VALUE);
  ASSERT_TRUE(value.has_value());
  ASSERT_EQ(value->size(), 64u);
  EXPECT_EQ(request->subjectPublicKey, Join({0x04, 0x40}, *value));  // the OCTET STRING inside the BIT STRING
  auto privateLabel = token.Attribute(privateKeys[0], CKA_LABEL);
  auto publicLabel = token.Attribute(publicKeys[0], CKA_LABEL);
  ASSERT_TRUE(privateLabel && publicLabel);
  EXPECT_EQ(privateLabel->size(), 32u);
  EXPECT_NE(*privateLabel, *publicLabel);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NewRequestKinds,
    ::testing::Values(KindCase{"Organisation",
                               1,
                               u"info@romashka.ru",
                               {kSnils, kGivenName, kSurname, kCommonName, kLocality, kState, kCountry, kEmail, kInn,
                                kOgrn, kUnit, kOrganization, kTitle, kStreet, kKpp}},
                      KindCase{"Entrepreneur",
                               2,
                               u"info@romashka.ru",
                               {kOgrnip, kSnils, kGivenName, kSurname, kCommonName, kLocality, kState, kCountry, kEmail,
                                kInn, kStreet}},
                      KindCase{
                          "PersonWithoutEmail",
                          3,
                          u"",
                          {kSnils, kGivenName, kSurname, kCommonName, kLocality, kState, kCountry, kInn, kStreet}}),
    [](const ::testing::TestParamInfo<KindCase>& kindCase) { return std::string(kindCase.param.name); });

TEST_F(RequestExports, CreateRequestWritesRequestsForAnExistingContainerWithoutTouchingTheToken) {
  ASSERT_EQ(CreateContainer(u"existing"), 1);
  std::size_t objectsBefore = TokenView(SoftTokenPath()).FindAll().size();
  registryBefore_ = RegistryEntryCount();
  ZtCertRequest record = EveryField(3, u"existing", u"info@romashka.ru");
  ASSERT_EQ(CreateRequest(&record, Wide(Path("first.csr")).c_str()), 1) << std::hex << GetErrorCode();
  ASSERT_EQ(CreateRequest(&record, Wide(Path("second.csr")).c_str()), 1) << std::hex << GetErrorCode();
  ExpectRegistryUnchanged();

  auto first = DecodeRequestFile(Path("first.csr"));
  auto second = DecodeRequestFile(Path("second.csr"));
  ASSERT_TRUE(first && second);
  std::string opensslOutput;
  EXPECT_TRUE(OpensslVerifiesRequest(Path("first.csr"), &opensslOutput)) << opensslOutput;
  TokenView token(SoftTokenPath());
  auto publicKeys = token.Find(CKO_PUBLIC_KEY, "existing");
  ASSERT_EQ(publicKeys.size(), 1u);
  EXPECT_EQ(first->subjectPublicKey, Join({0x04, 0x40}, token.Attribute(publicKeys[0], CKA_VALUE).value()));
  EXPECT_EQ(second->subjectPublicKey, first->subjectPublicKey);
  EXPECT_EQ(token.FindAll().size(), objectsBefore);
}

TEST_F(RequestExports, AnExistingContainerIsRefusedAndLeftAsItWas) {
  ASSERT_EQ(CreateContainer(u"taken"), 1);
  Bytes keyBefore;
  {
    TokenView token(SoftTokenPath());
    auto publicKeys = token.Find(CKO_PUBLIC_KEY, "taken");
    ASSERT_EQ(publicKeys.size(), 1u);
    keyBefore = token.Attribute(publicKeys[0], CKA_VALUE).value();
  }
  registryBefore_ = RegistryEntryCount();
  ZtCertRequest record = EveryField(1, u"taken", u"info@romashka.ru");
  EXPECT_EQ(CreateCertificateRequest(&record, Wide(Path("request.csr")).c_str()), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_CONTAINER_EXISTS);
  EXPECT_FALSE(FileExists(Path("request.csr")));
  ExpectRegistryUnchanged();
  TokenView token(SoftTokenPath());
  EXPECT_EQ(token.Find(CKO_PRIVATE_KEY, "taken").size(), 1u);
  auto publicKeys = token.Find(CKO_PUBLIC_KEY, "taken");
  ASSERT_EQ(publicKeys.size(), 1u);
  EXPECT_EQ(token.Attribute(publicKeys[0], CKA_VALUE), keyBefore);
}

TEST_F(RequestExports, AnUnwritableOutputFailsAndRemovesTheNewKeyPair) {
  ASSERT_EQ(CreateContainer(u"existing"), 1);
  registryBefore_ = RegistryEntryCount();
  const std::u16string missingDirectory = Wide(Path("missing/request.csr"));
  const std::u16string directoryItself = Wide(store_.Directory());
  const struct {
    const char* name;
    const char16_t* path;
  } cases[] = {{"missing directory", missingDirectory.c_str()},
               {"a directory", directoryItself.c_str()},
               {"null path", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZtCertRequest fresh = EveryField(1, u"unwritten", u"info@romashka.ru");
    EXPECT_EQ(CreateCertificateRequest(&fresh, c.path), 0);
    EXPECT_EQ(GetErrorCode(), LIBR_FILE_ERROR);
    ZtCertRequest existing = EveryField(1, u"existing", u"info@romashka.ru");
    EXPECT_EQ(CreateRequest(&existing, c.path), 0);
    EXPECT_EQ(GetErrorCode(), LIBR_FILE_ERROR);
    ExpectRegistryUnchanged();
    TokenView token(SoftTokenPath());
    EXPECT_TRUE(token.Find(CKO_PRIVATE_KEY, "unwritten").empty());
    EXPECT_TRUE(token.Find(CKO_PUBLIC_KEY, "unwritten").empty());
    EXPECT_EQ(token.Find(CKO_PRIVATE_KEY, "existing").size(), 1u);
  }
  EXPECT_FALSE(FileExists(Path("missing")));
}

TEST_F(RequestExports, CreateRequestKeepsAnEarlierCodeWhileCreateCertificateRequestClearsIt) {
  ASSERT_EQ(CreateContainer(u"present"), 1);
  registryBefore_ = RegistryEntryCount();
  ZtCertRequest missing = EveryField(1, u"absent", nullptr);
  EXPECT_EQ(CreateRequest(&missing, Wide(Path("absent.csr")).c_str()), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_CONTAINER_NOT_FOUND);
  EXPECT_FALSE(FileExists(Path("absent.csr")));
  ExpectRegistryUnchanged();

  ZtCertRequest present = EveryField(1, u"present", nullptr);
  EXPECT_EQ(CreateRequest(&present, Wide(Path("present.csr")).c_str()), 1);
  EXPECT_EQ(GetErrorCode(), LIBR_CONTAINER_NOT_FOUND);

  ZtCertRequest fresh = EveryField(2, u"fresh", nullptr);
  EXPECT_EQ(CreateCertificateRequest(&fresh, Wide(Path("fresh.csr")).c_str()), 1);
  EXPECT_EQ(GetErrorCode(), 0u);
}

}  // namespace
}  // namespace zt::test

namespace zt::test {
namespace {

TEST(RequestExportsOfTheModule, AnIdentifierThatIsNoNumberGivesTheModulesCodeAndLeavesNoKeys) {
  FreshTokenStore store;
  ASSERT_EQ(chdir(store.Directory().c_str()), 0);
  ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
  ZtCertRequest record = EveryField(3, u"letter-snils", nullptr);
  record.snils = u"1122334459Х";
  EXPECT_EQ(CreateCertificateRequest(&record, Wide(store.File("refused.csr")).c_str()), 0);
  EXPECT_EQ(GetErrorCode(), CKR_ARGUMENTS_BAD);
  TokenView token(SoftTokenPath());
  EXPECT_TRUE(token.Find(CKO_PRIVATE_KEY, "letter-snils").empty());
  EXPECT_TRUE(token.Find(CKO_PUBLIC_KEY, "letter-snils").empty());
}

// An organisation's INN of ten digits and an organisation name longer than X.520's bound
// make a request as any other: the module takes every value its string type can hold.
TEST(RequestExportsOfTheModule, AnOrganisationsTenDigitInnAndALongNameMakeARequest) {
  FreshTokenStore store;
  ASSERT_EQ(chdir(store.Directory().c_str()), 0);
  ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
  const std::u16string longName = u"Общество с ограниченной ответственностью \"Северо-Западная торговая компания\"";
  const std::u16string longStreet(129, u'ш');
  ZtCertRequest record = EveryField(1, u"organisation", nullptr);
  record.inn = u"7701234567";
  record.organization = longName.c_str();
  record.commonName = longName.c_str();
  record.title = longName.c_str();
  record.organizationalUnit = longName.c_str();
  record.locality = longStreet.c_str();
  record.stateOrProvince = longStreet.c_str();
  record.street = longStreet.c_str();
  const std::string file = store.File("organisation.csr");
  ASSERT_EQ(CreateCertificateRequest(&record, Wide(file).c_str()), 1) << std::hex << GetErrorCode();
  std::optional<DecodedRequest> request = DecodeRequestFile(file);
  ASSERT_TRUE(request.has_value());
  const SubjectEntry inn{"1.2.643.3.131.1.1", V_ASN1_NUMERICSTRING, "7701234567"};
  EXPECT_NE(std::find(request->subject.begin(), request->subject.end(), inn), request->subject.end());
  std::string output;
  EXPECT_TRUE(OpensslVerifiesRequest(file, &output)) << output;
}

}  // namespace
}  // namespace zt::test
