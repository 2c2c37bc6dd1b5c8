// The whole job on the software token in strict mode, which enforces PKCS#11's attribute
// rules: containers, both request exports with both request builders, a certificate
// issued by a throw-away CA, installed, read back, and the token dumped, for every key
// algorithm and every ZTCORE_TEMPLATES value that can work there. With "auto" the
// specified templates are refused once per kind (keys, certificate) and the standard
// ones sent once more; with "standard" they are sent at once. "specified" is refused with
// the standard's codes and leaves nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "../../unit/common/person_request.h"
#include "certificate_test_fixture.h"
#include "fixtures/test_ca.h"
#include "runtime/allocation_registry.h"
#include "ztcore.h"

namespace zt::test {
namespace {

struct JobCase {
  const char* name;
  const char* algorithm;  // ZTCORE_KEY_ALGORITHM
  TestCaKey caKey;
  const char* templates;  // ZTCORE_TEMPLATES
  const char* builder;    // ZTCORE_REQUEST_BUILDER
};
void PrintTo(const JobCase& c, std::ostream* out) { *out << c.name; }

class StrictTokenTest : public CountedCallsTest {
 protected:
  void SetUp() override {
    setenv("ZTPKCS11_STRICT", "1", 1);
    CountedCallsTest::SetUp();
  }
  void TearDown() override {
    for (const char* setting : {"ZTPKCS11_STRICT", "ZTCORE_TEMPLATES", "ZTCORE_KEY_ALGORITHM", "ZTCORE_REQUEST_BUILDER",
                                "ZTFAULT_COUNTS_FILE"}) {
      unsetenv(setting);
    }
    CountedCallsTest::TearDown();
  }

  // A person's request record for the container, with an INN and an e-mail address.
  static ZtCertRequest PersonRequest(const std::u16string& container) {
    ZtCertRequest request = test::PersonRequest(container);
    request.inn = u"770708389310";
    request.email = u"ivanov@example.ru";
    return request;
  }
};

class StrictTokenJob : public StrictTokenTest, public testing::WithParamInterface<JobCase> {
 protected:
  void SetUp() override {
    if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
    StrictTokenTest::SetUp();
    setenv("ZTCORE_KEY_ALGORITHM", GetParam().algorithm, 1);
    setenv("ZTCORE_TEMPLATES", GetParam().templates, 1);
    setenv("ZTCORE_REQUEST_BUILDER", GetParam().builder, 1);
  }
};

TEST_P(StrictTokenJob, ContainersRequestsInstallReadBackAndDump) {
  const bool retries = std::string(GetParam().templates) == "auto";
  TestCa ca(store_->Directory(), GetParam().caKey);
  ASSERT_TRUE(ca.Ready()) << ca.Error();

  // A new container, then a request for it (CreateRequest) and a request with a new one.
  const unsigned long generations = Calls("C_GenerateKeyPair");
  ExportOutcome outcome = Call([] { return CreateContainer(u"made"); });
  ASSERT_EQ(outcome.result, 1) << std::hex << outcome.code;
  EXPECT_EQ(outcome.code, 0u);
  EXPECT_EQ(Calls("C_GenerateKeyPair"), generations + (retries ? 2 : 1));
  const std::u16string made = u"made";
  const std::u16string requested = u"requested";
  const std::u16string madeRequest = Utf16(store_->File("made.req"));
  const std::u16string newRequest = Utf16(store_->File("requested.req"));
  ZtCertRequest forMade = PersonRequest(made);
  outcome = Call([&] { return CreateRequest(&forMade, madeRequest.c_str()); });
  ASSERT_EQ(outcome.result, 1) << std::hex << outcome.code;
  ZtCertRequest forNew = PersonRequest(requested);
  outcome = Call([&] { return CreateCertificateRequest(&forNew, newRequest.c_str()); });
  ASSERT_EQ(outcome.result, 1) << std::hex << outcome.code;
  // The choice was kept: the second pair went with the standard templates at once.
  EXPECT_EQ(Calls("C_GenerateKeyPair"), generations + (retries ? 3 : 2));

  // Certificates issued from both requests, installed and read back.
  const unsigned long creations = Calls("C_CreateObject");
  for (const char* container : {"made", "requested"}) {
    SCOPED_TRACE(container);
    const Bytes der = ca.IssueFromRequest(store_->File(std::string(container) + ".req"));
    ASSERT_FALSE(der.empty()) << ca.Error();
    outcome = Install(WriteFile(std::string(container) + ".cer", der), container);
    ASSERT_EQ(outcome.result, 1) << std::hex << outcome.code;
    EXPECT_EQ(outcome.code, 0u);
    const std::string out = store_->File(std::string(container) + ".pem");
    ASSERT_EQ(Fetch(container, out).result, 1);
    EXPECT_EQ(ReadFile(out), CertificateForm(der));
    const auto certificates = Certificates(container);
    ASSERT_EQ(certificates.size(), 1u);
    EXPECT_EQ(certificates[0].value, der);
    EXPECT_EQ(CertificateAttribute(container, CKA_CERTIFICATE_TYPE).size(), sizeof(CK_CERTIFICATE_TYPE));
    EXPECT_FALSE(CertificateAttribute(container, CKA_SUBJECT).empty());
  }
  EXPECT_EQ(Calls("C_CreateObject"), creations + (retries ? 3 : 2));

  // The dump reads every object the job made.
  const std::size_t entries = RegistryEntryCount();
  testing::internal::CaptureStdout();
  ::Test();
  const std::string dump = testing::internal::GetCapturedStdout();
  EXPECT_EQ(RegistryEntryCount(), entries);
  EXPECT_NE(dump.find("CKO_CERTIFICATE"), std::string::npos) << dump;
  EXPECT_NE(dump.find("CKO_PRIVATE_KEY"), std::string::npos) << dump;
}

INSTANTIATE_TEST_SUITE_P(
    KeyAlgorithms, StrictTokenJob,
    testing::Values(JobCase{"Auto2001Module", "gost2001", TestCaKey::kGost2001, "auto", "module"},
                    JobCase{"Auto2001Library", "gost2001", TestCaKey::kGost2001, "auto", "library"},
                    JobCase{"Standard2001Module", "gost2001", TestCaKey::kGost2001, "standard", "module"},
                    JobCase{"Standard2001Library", "gost2001", TestCaKey::kGost2001, "standard", "library"},
                    JobCase{"Auto2012_256Module", "gost2012-256", TestCaKey::kGost2012_256, "auto", "module"},
                    JobCase{"Auto2012_256Library", "gost2012-256", TestCaKey::kGost2012_256, "auto", "library"},
                    JobCase{"Standard2012_256Module", "gost2012-256", TestCaKey::kGost2012_256, "standard", "module"},
                    JobCase{"Standard2012_256Library", "gost2012-256", TestCaKey::kGost2012_256, "standard",
                            "library"},
                    JobCase{"Auto2012_512Module", "gost2012-512", TestCaKey::kGost2012_512, "auto", "module"},
                    JobCase{"Auto2012_512Library", "gost2012-512", TestCaKey::kGost2012_512, "auto", "library"},
                    JobCase{"Standard2012_512Module", "gost2012-512", TestCaKey::kGost2012_512, "standard", "module"},
                    JobCase{"Standard2012_512Library", "gost2012-512", TestCaKey::kGost2012_512, "standard",
                            "library"}),
    [](const testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

// The refusals of the specified templates, one export and key algorithm per row: the
// standard's code, nothing left on the token, and nothing retried.
struct RefusalCase {
  const char* name;
  const char* algorithm;
  bool certificate;  // the refusal of the certificate object, else of the key pair
  CK_RV code;
};
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class StrictRefusal : public StrictTokenTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(StrictRefusal, TheSpecifiedTemplatesAreRefusedWithTheStandardsCodeAndLeaveNothing) {
  setenv("ZTCORE_KEY_ALGORITHM", GetParam().algorithm, 1);
  std::string certificatePath;
  if (GetParam().certificate) {
    // A container made with the standard templates, and a certificate for its key.
    setenv("ZTCORE_TEMPLATES", "standard", 1);
    MakeContainer("c");
    certificatePath = WriteFile("c.der", CertificateFor("c"));
  }
  setenv("ZTCORE_TEMPLATES", "specified", 1);
  const unsigned long generations = Calls("C_GenerateKeyPair");
  const unsigned long creations = Calls("C_CreateObject");
  const ExportOutcome outcome = GetParam().certificate ? Install(certificatePath, "c")
                                                       : Call([] { return CreateContainer(u"c"); });
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.code, GetParam().code);
  EXPECT_EQ(Calls("C_GenerateKeyPair"), generations + (GetParam().certificate ? 0 : 1));
  EXPECT_EQ(Calls("C_CreateObject"), creations + (GetParam().certificate ? 1 : 0));
  const std::size_t keys = GetParam().certificate ? 1 : 0;
  EXPECT_EQ(ObjectCount(CKO_PUBLIC_KEY, "c"), keys);
  EXPECT_EQ(ObjectCount(CKO_PRIVATE_KEY, "c"), keys);
  EXPECT_EQ(ObjectCount(CKO_CERTIFICATE, "c"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Specified, StrictRefusal,
    testing::Values(
        // 2001: the public template lacks CKA_GOSTR3411_PARAMS (it also carries CKA_LOCAL and
        // the private one domain parameters; the missing attribute is reported).
        RefusalCase{"KeyPair2001", "gost2001", false, CKR_TEMPLATE_INCOMPLETE},
        // 2012: CKA_LOCAL and the private key's parameters.
        RefusalCase{"KeyPair2012_256", "gost2012-256", false, CKR_ATTRIBUTE_READ_ONLY},
        RefusalCase{"KeyPair2012_512", "gost2012-512", false, CKR_ATTRIBUTE_READ_ONLY},
        // Neither CKA_CERTIFICATE_TYPE nor CKA_SUBJECT.
        RefusalCase{"Certificate", "gost2001", true, CKR_TEMPLATE_INCOMPLETE}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zt::test
