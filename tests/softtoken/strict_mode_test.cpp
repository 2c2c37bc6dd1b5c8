// The token's strict mode (ZTPKCS11_STRICT=1): PKCS#11's attribute rules for GOST keys and
// X.509 certificates at C_GenerateKeyPair, C_CreateObject, C_CopyObject and
// C_SetAttributeValue, with the standard's codes, and nothing made or changed by a refused
// call. Without the setting the same templates pass, as they always did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "fixtures/case_name.h"
#include "softtoken_fixture.h"

namespace zt::test {
namespace {

// GOST R 34.11-94 with the CryptoPro parameters (1.2.643.2.2.30.1): a 2001 key's digest set.
const Bytes kGostR3411_94 = {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x1E, 0x01};
// Serves as both the value and the subject of the test certificates. The tests use it as plain
// attribute bytes, so it need not be a real certificate or name.
const Bytes kSomeDer = {0x30, 0x03, 0x02, 0x01, 0x01};

// Turns strict mode on for the lifetime of the object. The tests create it after the fixture has
// initialised the module and logged in, so they rely on the token following the setting from call
// to call, not just as it stood at C_Initialize.
class StrictMode {
 public:
  StrictMode() { setenv("ZTPKCS11_STRICT", "1", 1); }
  // Removes the variable instead of restoring an earlier value, so whatever runs next in this
  // process is permissive even if the run began with the variable set.
  ~StrictMode() { unsetenv("ZTPKCS11_STRICT"); }
  // A copy's destructor would unset the variable while the original still counts on it.
  StrictMode(const StrictMode&) = delete;
  StrictMode& operator=(const StrictMode&) = delete;
};

// A key pair's templates as the standard has them: parameters in the public one only.
Template StandardPublic() {
  Template t;
  t.Bool(CKA_TOKEN, true).Data(CKA_GOSTR3410_PARAMS, kCryptoProA).Data(CKA_GOSTR3411_PARAMS, kGostR3411_94);
  t.Text(CKA_ID, "pair").Bool(CKA_VERIFY, true);
  return t;
}
// Carries neither parameter set, because in strict mode either one here is refused as read-only.
// The cases below add one attribute at a time to this passing base.
Template StandardPrivate() {
  Template t;
  t.Bool(CKA_TOKEN, true).Text(CKA_ID, "pair").Bool(CKA_PRIVATE, true).Bool(CKA_SENSITIVE, true);
  t.Bool(CKA_SIGN, true).Bool(CKA_EXTRACTABLE, false);
  return t;
}

// A certificate object with the type and subject the standard requires, minus what the case drops.
Template Certificate(bool withType = true, bool withSubject = true) {
  Template t;
  // Kept even when both flags are false, so a refusal can be put down to the dropped type or
  // subject.
  t.Ulong(CKA_CLASS, CKO_CERTIFICATE).Bool(CKA_TOKEN, true).Text(CKA_ID, "pair").Data(CKA_VALUE, kSomeDer);
  if (withType) t.Ulong(CKA_CERTIFICATE_TYPE, CKC_X_509);
  if (withSubject) t.Data(CKA_SUBJECT, kSomeDer);
  return t;
}

// One pair of templates and the code expected in each mode. The templates are functions because
// GenerateKeyPair takes them by non-const reference, so each pass builds fresh ones.
struct GenerationCase {
  const char* name;
  std::function<Template()> publicKey;
  std::function<Template()> privateKey;
  CK_RV strict;
  // Most cases leave this out, which states that the permissive token accepts the same templates.
  CK_RV permissive = CKR_OK;
};

class StrictGeneration : public SoftTokenTest, public testing::WithParamInterface<GenerationCase> {};

TEST_P(StrictGeneration, RefusesWithTheStandardsCodeAndMakesNothing) {
  ASSERT_EQ(Login(), CKR_OK);
  // Strict runs first on the same session, so the permissive pass also shows that a refusal does
  // not stop a later generation.
  for (bool strict : {true, false}) {
    SCOPED_TRACE(strict ? "strict" : "permissive");
    // Held by pointer so that one loop body serves both modes; the setting ends with the
    // iteration, before the permissive pass starts.
    std::unique_ptr<StrictMode> mode = strict ? std::make_unique<StrictMode>() : nullptr;
    // Counted anew in each pass, since a successful one leaves its pair behind: the Standard case
    // adds two keys in strict mode, and its permissive pass starts two higher.
    const std::size_t before = Find().size();
    Template publicKey = GetParam().publicKey();
    Template privateKey = GetParam().privateKey();
    CK_OBJECT_HANDLE pub = CK_INVALID_HANDLE;
    CK_OBJECT_HANDLE priv = CK_INVALID_HANDLE;
    const CK_RV expected = strict ? GetParam().strict : GetParam().permissive;
    EXPECT_EQ(GenerateKeyPair(publicKey, privateKey, &pub, &priv), expected);
    // Counting objects also catches half a pair: a refused call that left one key would give
    // before + 1.
    EXPECT_EQ(Find().size(), before + (expected == CKR_OK ? 2 : 0));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Templates, StrictGeneration,
    testing::Values(
        GenerationCase{"Standard", StandardPublic, StandardPrivate, CKR_OK},
        GenerationCase{"LibztcoreSpecified", [] { return LibztcorePublicTemplate("pair", "l"); },
                       [] { return LibztcorePrivateTemplate("pair", "l"); }, CKR_TEMPLATE_INCOMPLETE},
        GenerationCase{"PublicWithoutDigestParams",
                       [] {
                         Template t;
                         t.Bool(CKA_TOKEN, true).Data(CKA_GOSTR3410_PARAMS, kCryptoProA).Text(CKA_ID, "pair");
                         return t;
                       },
                       StandardPrivate, CKR_TEMPLATE_INCOMPLETE},
        GenerationCase{"PublicWithoutDomainParams",
                       [] {
                         // The private template of this case holds the domain parameters instead.
                         // That alone would be CKR_ATTRIBUTE_READ_ONLY, so the expected code also
                         // fixes that the incomplete public template is reported first. The
                         // permissive pass accepts the parameters from the private side.
                         Template t;
                         t.Bool(CKA_TOKEN, true).Data(CKA_GOSTR3411_PARAMS, kGostR3411_94).Text(CKA_ID, "pair");
                         return t;
                       },
                       [] { return StandardPrivate().Data(CKA_GOSTR3410_PARAMS, kCryptoProA); },
                       CKR_TEMPLATE_INCOMPLETE},
        GenerationCase{"PublicWithLocal", [] { return StandardPublic().Bool(CKA_LOCAL, true); }, StandardPrivate,
                       CKR_ATTRIBUTE_READ_ONLY},
        GenerationCase{"PrivateWithLocal", StandardPublic, [] { return StandardPrivate().Bool(CKA_LOCAL, true); },
                       CKR_ATTRIBUTE_READ_ONLY},
        GenerationCase{"PrivateWithDomainParams", StandardPublic,
                       [] { return StandardPrivate().Data(CKA_GOSTR3410_PARAMS, kCryptoProA); },
                       CKR_ATTRIBUTE_READ_ONLY},
        GenerationCase{"PrivateWithDigestParams", StandardPublic,
                       [] { return StandardPrivate().Data(CKA_GOSTR3411_PARAMS, kGostR3411_94); },
                       CKR_ATTRIBUTE_READ_ONLY},
        GenerationCase{"PrivateWithAlwaysSensitive", StandardPublic,
                       [] { return StandardPrivate().Bool(CKA_ALWAYS_SENSITIVE, true); }, CKR_ATTRIBUTE_READ_ONLY,
                       CKR_ATTRIBUTE_READ_ONLY}),
    CaseName());

TEST_F(SoftTokenTest, StrictCreationWantsTheCertificateTypeAndSubjectAndNothingTheTokenSets) {
  ASSERT_EQ(Login(), CKR_OK);
  const StrictMode strict;
  const struct {
    const char* name;
    std::function<Template()> object;
    CK_RV expected;
  } cases[] = {
      {"complete certificate", [] { return Certificate(); }, CKR_OK},
      {"no certificate type", [] { return Certificate(false, true); }, CKR_TEMPLATE_INCOMPLETE},
      {"no subject", [] { return Certificate(true, false); }, CKR_TEMPLATE_INCOMPLETE},
      {"public key without digest parameters",
       [] {
         Template t;
         t.Ulong(CKA_CLASS, CKO_PUBLIC_KEY).Ulong(CKA_KEY_TYPE, CKK_GOSTR3410).Data(CKA_GOSTR3410_PARAMS, kCryptoProA);
         // The value has the 64 bytes of a GOST R 34.10-2001 public key, which leaves the absent
         // digest parameters as the reason for the refusal.
         t.Data(CKA_VALUE, Bytes(64, 1));
         return t;
       },
       CKR_TEMPLATE_INCOMPLETE},
      {"public key with CKA_LOCAL",
       [] {
         Template t;
         t.Ulong(CKA_CLASS, CKO_PUBLIC_KEY).Ulong(CKA_KEY_TYPE, CKK_GOSTR3410).Data(CKA_GOSTR3410_PARAMS, kCryptoProA);
         // The digest parameters are present here, so CKA_LOCAL is what the token objects to, not
         // an incomplete template.
         t.Data(CKA_GOSTR3411_PARAMS, kGostR3411_94).Data(CKA_VALUE, Bytes(64, 1)).Bool(CKA_LOCAL, true);
         return t;
       },
       CKR_ATTRIBUTE_READ_ONLY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = Find().size();
    Template object = c.object();
    Create(object, c.expected);
    EXPECT_EQ(Find().size(), before + (c.expected == CKR_OK ? 1 : 0));
  }
}

TEST_F(SoftTokenTest, WithoutStrictModeACertificateNeedsNeitherTypeNorSubject) {
  ASSERT_EQ(Login(), CKR_OK);
  Template object = Certificate(false, false);
  EXPECT_NE(Create(object), CK_INVALID_HANDLE);
}

TEST_F(SoftTokenTest, StrictChangesOfACertificateKeepItsSubjectAndValue) {
  ASSERT_EQ(Login(), CKR_OK);
  Template object = Certificate();
  // Made before strict mode starts, so the strict calls under test are the copies and changes
  // alone.
  const CK_OBJECT_HANDLE certificate = Create(object);
  ASSERT_NE(certificate, CK_INVALID_HANDLE);
  const StrictMode strict;
  // Same length as kSomeDer but a different last byte, so a comparison tells whether a change took
  // effect.
  const Bytes otherDer = {0x30, 0x03, 0x02, 0x01, 0x02};
  const struct {
    const char* name;
    CK_ATTRIBUTE_TYPE type;
    CK_RV expected;
  } cases[] = {
      {"subject", CKA_SUBJECT, CKR_ATTRIBUTE_READ_ONLY},
      {"value", CKA_VALUE, CKR_ATTRIBUTE_READ_ONLY},
      {"issuer", CKA_ISSUER, CKR_OK},
      {"serial number", CKA_SERIAL_NUMBER, CKR_OK},
      {"identifier", CKA_ID, CKR_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Template change;
    change.Data(c.type, otherDer);
    const std::size_t before = Find().size();
    CK_OBJECT_HANDLE copy = CK_INVALID_HANDLE;
    // The copy is tried before the change, while the original still holds its old attribute; an
    // accepted copy stays in the store, hence the fresh count in each round.
    EXPECT_EQ(Fn()->C_CopyObject(session_, certificate, change.data(), change.size(), &copy), c.expected);
    EXPECT_EQ(Find().size(), before + (c.expected == CKR_OK ? 1 : 0));
    EXPECT_EQ(Fn()->C_SetAttributeValue(session_, certificate, change.data(), change.size()), c.expected);
    // Compares two truths: an accepted change must read back as otherDer, and a refused one must
    // not.
    EXPECT_EQ(ReadOk(certificate, c.type) == otherDer, c.expected == CKR_OK);
  }
  EXPECT_EQ(ReadOk(certificate, CKA_SUBJECT), kSomeDer);
}

}  // namespace
}  // namespace zt::test
