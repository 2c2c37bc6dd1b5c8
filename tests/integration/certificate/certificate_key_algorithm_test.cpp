// The key match for the key algorithms of ZTCORE_KEY_ALGORITHM: a certificate installs only
// when it names the container key's own GOST algorithm and carries its value (128 bytes for
// 2012-512, behind the OCTET STRING header 04 81 80); the same bytes under rsaEncryption,
// id-ecPublicKey or another GOST algorithm are another key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "certificate_test_fixture.h"
#include "ztcore.h"

namespace zt::test {
namespace {

struct AlgorithmCase {
  const char* name;
  const char* setting;  // ZTCORE_KEY_ALGORITHM
  const char* oid;      // the key's subjectPublicKeyInfo algorithm
  std::size_t keySize;
  const char* otherGostOid;  // a GOST algorithm that is not the key's
};

const AlgorithmCase kCases[] = {
    {"gost2001", "gost2001", "1.2.643.2.2.19", 64, "1.2.643.7.1.1.1.1"},
    {"gost2012_256", "gost2012-256", "1.2.643.7.1.1.1.1", 64, "1.2.643.2.2.19"},
    {"gost2012_512", "gost2012-512", "1.2.643.7.1.1.1.2", 128, "1.2.643.7.1.1.1.1"},
};

class CertificateKeyAlgorithm : public CertificateExportTest, public ::testing::WithParamInterface<AlgorithmCase> {
 protected:
  void SetUp() override {
    setenv("ZTCORE_KEY_ALGORITHM", GetParam().setting, 1);
    CertificateExportTest::SetUp();
  }
  void TearDown() override {
    unsetenv("ZTCORE_KEY_ALGORITHM");
    CertificateExportTest::TearDown();
  }
};

TEST_P(CertificateKeyAlgorithm, OnlyTheKeysOwnAlgorithmAndValueInstall) {
  MakeContainer("own");
  MakeContainer("other");
  const Bytes value = PublicKeyValue("own");
  ASSERT_EQ(value.size(), GetParam().keySize);
  const struct {
    const char* what;
    Bytes certificate;
  } refused[] = {
      {"rsaEncryption", CraftCertificate(GostSubjectPublicKey(value), "1.2.840.113549.1.1.1")},
      {"id-ecPublicKey", CraftCertificate(GostSubjectPublicKey(value), "1.2.840.10045.2.1")},
      {"another GOST algorithm", CraftCertificate(GostSubjectPublicKey(value), GetParam().otherGostOid)},
      {"the other container's key", CraftCertificate(GostSubjectPublicKey(PublicKeyValue("other")), GetParam().oid)},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const ExportOutcome outcome = Install(WriteFile("refused.der", c.certificate), "own");
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.code, LIBR_CERT_MISMATCH) << std::hex << outcome.code;
  }
  EXPECT_TRUE(Certificates("own").empty());
  const Bytes own = CraftCertificate(GostSubjectPublicKey(value), GetParam().oid);
  const ExportOutcome installed = Install(WriteFile("own.der", own), "own");
  EXPECT_EQ(installed.result, 1) << std::hex << installed.code;
  ASSERT_EQ(Certificates("own").size(), 1u);
  EXPECT_EQ(Certificates("own")[0].value, own);
}

INSTANTIATE_TEST_SUITE_P(EachAlgorithm, CertificateKeyAlgorithm, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AlgorithmCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zt::test
