// The full round a user runs: a request (or the bare key value) of a new container,
// a certificate issued by a throw-away GOST CA through OpenSSL's command line,
// installed in each file form and read back byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "../../unit/common/person_request.h"
#include "certificate_test_fixture.h"
#include "fixtures/test_ca.h"
#include "ztcore.h"

namespace zt::test {
namespace {

class CertificateRound : public CertificateExportTest {
 protected:
  void SetUp() override {
    if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
    CertificateExportTest::SetUp();
    ca_ = std::make_unique<TestCa>(store_->Directory());
    ASSERT_TRUE(ca_->Ready()) << ca_->Error();
  }

  // Installs the certificate in the named form, reads it back and compares it with the DER.
  void InstallAndReadBack(const std::string& container, const Bytes& der, const std::string& form) {
    std::string content;
    if (form == "DER") {
      content.assign(der.begin(), der.end());
    } else if (form == "PEM") {
      const std::string base64 = Base64(der);
      content = "-----BEGIN CERTIFICATE-----\r\n";
      for (std::size_t at = 0; at < base64.size(); at += 64) content += base64.substr(at, 64) + "\r\n";
      content += "-----END CERTIFICATE-----\r\n";
    } else {
      content = Base64(der);
    }
    const ExportOutcome installed = Install(WriteFile(container + ".cer", content), container);
    ASSERT_EQ(installed.result, 1) << std::hex << installed.code;

    const std::string out = store_->File(container + ".out.pem");
    ASSERT_EQ(Fetch(container, out).result, 1);
    EXPECT_EQ(ReadFile(out), CertificateForm(der));
    const auto certificates = Certificates(container);
    ASSERT_EQ(certificates.size(), 1u);
    EXPECT_EQ(certificates[0].value, der);
  }

  // NOLINTNEXTLINE(misc-non-private-member-variables-in-classes): the fixture's state, for its test bodies
  std::unique_ptr<TestCa> ca_;
};

const char* const kForms[] = {"DER", "PEM", "plain base64"};

TEST_F(CertificateRound, IssuedFromTheContainersRequest) {
  for (const char* form : kForms) {
    SCOPED_TRACE(form);
    const std::string container = std::string("requested ") + form;
    const std::u16string wideName = Utf16(container);
    const std::u16string requestPath = Utf16(store_->File(container + ".req"));
    ZtCertRequest request = PersonRequest(wideName);
    request.inn = u"770708389310";
    request.locality = u"Москва";
    request.email = u"ivanov@example.ru";
    const ExportOutcome requested = Call([&] { return CreateCertificateRequest(&request, requestPath.c_str()); });
    ASSERT_EQ(requested.result, 1) << std::hex << requested.code;

    const Bytes der = ca_->IssueFromRequest(store_->File(container + ".req"));
    ASSERT_FALSE(der.empty()) << ca_->Error();
    InstallAndReadBack(container, der, form);
  }
}

TEST_F(CertificateRound, IssuedForTheContainersKeyValue) {
  for (const char* form : kForms) {
    SCOPED_TRACE(form);
    const std::string container = std::string("created ") + form;
    MakeContainer(container);
    const Bytes der = ca_->IssueForPublicKey(PublicKeyValue(container));
    ASSERT_FALSE(der.empty()) << ca_->Error();
    InstallAndReadBack(container, der, form);
  }
}

TEST_F(CertificateRound, ACertificateIssuedForAnotherContainerIsRefused) {
  MakeContainer("mine");
  MakeContainer("theirs");
  const Bytes theirs = ca_->IssueForPublicKey(PublicKeyValue("theirs"));
  ASSERT_FALSE(theirs.empty()) << ca_->Error();
  const ExportOutcome outcome = Install(WriteFile("theirs.der", theirs), "mine");
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.code, LIBR_CERT_MISMATCH);
  EXPECT_TRUE(Certificates("mine").empty());
}

}  // namespace
}  // namespace zt::test
