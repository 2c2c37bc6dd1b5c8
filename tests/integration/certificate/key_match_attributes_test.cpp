// The key match when the module will not show the public key's algorithm attributes
// (CKA_KEY_TYPE, CKA_GOSTR3410_PARAMS, CKA_GOSTR3411_PARAMS answered with
// CKR_ATTRIBUTE_TYPE_INVALID or CKR_ATTRIBUTE_SENSITIVE through the fault proxy): the
// match rests on the key bytes and the certificate's GOST algorithm, so a certificate of
// the container's key is installed and one of another key is still refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "certificate_test_fixture.h"
#include "ztcore.h"

namespace zt::test {
namespace {

constexpr const char* kGostR3410_2012_256Oid = "1.2.643.7.1.1.1.1";

struct RefusedAttributeCase {
  const char* name;
  const char* refusal;    // ZTFAULT_REFUSE_ATTRIBUTE
  const char* algorithm;  // ZTCORE_KEY_ALGORITHM
  const char* certificateOid;
};
void PrintTo(const RefusedAttributeCase& c, std::ostream* out) { *out << c.name; }

class KeyMatchAttributes : public CertificateExportTest, public testing::WithParamInterface<RefusedAttributeCase> {
 protected:
  std::string ProxiedModule() const override { return SoftTokenPath(); }
  void TearDown() override {
    unsetenv("ZTFAULT_REFUSE_ATTRIBUTE");
    unsetenv("ZTCORE_KEY_ALGORITHM");
    CertificateExportTest::TearDown();
  }
};

TEST_P(KeyMatchAttributes, TheKeyBytesAndTheCertificatesAlgorithmDecide) {
  setenv("ZTCORE_KEY_ALGORITHM", GetParam().algorithm, 1);
  MakeContainer("mine");
  MakeContainer("theirs");
  const Bytes mine = CraftCertificate(GostSubjectPublicKey(PublicKeyValue("mine")), GetParam().certificateOid);
  const Bytes theirs = CraftCertificate(GostSubjectPublicKey(PublicKeyValue("theirs")), GetParam().certificateOid);
  setenv("ZTFAULT_REFUSE_ATTRIBUTE", GetParam().refusal, 1);
  ExportOutcome outcome = Install(WriteFile("theirs.der", theirs), "mine");
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.code, LIBR_CERT_MISMATCH);
  outcome = Install(WriteFile("mine.der", mine), "mine");
  EXPECT_EQ(outcome.result, 1) << std::hex << outcome.code;
  EXPECT_EQ(Certificates("mine").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, KeyMatchAttributes,
    testing::Values(
        RefusedAttributeCase{"KeyTypeSensitive", "0x100:0x11", "gost2001", kGostR3410_2001Oid},
        RefusedAttributeCase{"KeyTypeInvalid", "0x100:0x12", "gost2001", kGostR3410_2001Oid},
        RefusedAttributeCase{"DomainParamsSensitive", "0x250:0x11", "gost2001", kGostR3410_2001Oid},
        RefusedAttributeCase{"DigestParamsSensitive", "0x251:0x11", "gost2012-256", kGostR3410_2012_256Oid},
        RefusedAttributeCase{"AllInvalid2012", "0x100:0x12,0x250:0x12,0x251:0x12", "gost2012-256",
                             kGostR3410_2012_256Oid}),
    [](const testing::TestParamInfo<RefusedAttributeCase>& info) { return std::string(info.param.name); });

TEST_F(CertificateExportTest, ReadableAttributesStillRefuseACertificateOfAnotherAlgorithm) {
  MakeContainer("c");
  const Bytes other = CraftCertificate(GostSubjectPublicKey(PublicKeyValue("c")), kGostR3410_2012_256Oid);
  const ExportOutcome outcome = Install(WriteFile("other.der", other), "c");
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.code, LIBR_CERT_MISMATCH);
}

}  // namespace
}  // namespace zt::test
