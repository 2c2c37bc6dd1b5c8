// Certificates in and out of zt in the standard forms: PEM with line breaks that
// OpenSSL reads, DER, standard output and input, and what `zt cert show` tells.
#include "e2e_fixture.h"
#include "fixtures/test_ca.h"

namespace zt::test {
namespace {

class ZtCertificateTest : public ZtTest {
 protected:
  // A container "me" with a certificate issued by a throw-away CA, not yet installed.
  void SetUp() override {
    const ToolResult request = Zt({"request", "create", "--kind", "person", "--container", "me", "--out",
                                   File("me.csr"), "--surname", "Иванов", "--given-name", "Иван", "--common-name",
                                   "Иванов Иван", "--snils", "11223344595", "--country", "RU"});
    ASSERT_EQ(request.exitStatus, 0) << request.err;
    ca_ = std::make_unique<TestCa>(store_->Directory());
    ASSERT_TRUE(ca_->Ready()) << ca_->Error();
    const std::vector<uint8_t> der = ca_->IssueFromRequest(File("me.csr"));
    ASSERT_FALSE(der.empty()) << ca_->Error();
    certificate_.assign(der.begin(), der.end());
  }

  ToolResult OpenSsl(const std::vector<std::string>& arguments) {
    std::vector<std::string> program = {"openssl"};
    program.insert(program.end(), arguments.begin(), arguments.end());
    return RunProgram(store_->Directory(), program);
  }

  std::unique_ptr<TestCa> ca_;  // NOLINT(misc-non-private-member-variables-in-classes)
  std::string certificate_;     // NOLINT(misc-non-private-member-variables-in-classes): DER
};

TEST_F(ZtCertificateTest, InstalledFromStandardInputAndReadBackAsPemDerAndToStandardOutput) {
  const ToolResult install = ZtWithInput({"cert", "install", "-", "me"}, certificate_);
  ASSERT_EQ(install.exitStatus, 0) << install.err;
  EXPECT_EQ(install.out, "me\n");

  const ToolResult get = Zt({"cert", "get", "me", File("me.pem")});
  ASSERT_EQ(get.exitStatus, 0) << get.err;
  EXPECT_EQ(get.out, File("me.pem") + "\n");
  const std::string pem = FileText(File("me.pem"));
  EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u) << pem;
  EXPECT_TRUE(pem.ends_with("-----END CERTIFICATE-----\n")) << pem;
  for (std::size_t start = 0, end = 0; (end = pem.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 64u) << "a line longer than 64 characters";
  }
  const ToolResult openssl = OpenSsl({"x509", "-in", File("me.pem"), "-outform", "DER", "-out", File("back.der")});
  ASSERT_EQ(openssl.exitStatus, 0) << openssl.err;
  EXPECT_EQ(FileText(File("back.der")), certificate_);

  const ToolResult der = Zt({"cert", "get", "--der", "me", File("me.der")});
  ASSERT_EQ(der.exitStatus, 0) << der.err;
  EXPECT_EQ(FileText(File("me.der")), certificate_);

  const ToolResult toOutput = Zt({"cert", "get", "me", "-"});
  ASSERT_EQ(toOutput.exitStatus, 0) << toOutput.err;
  EXPECT_EQ(toOutput.out, pem) << "the certificate alone on standard output";
  const ToolResult derToOutput = Zt({"cert", "get", "me", "-", "--der"});
  EXPECT_EQ(derToOutput.out, certificate_);
}

TEST_F(ZtCertificateTest, ShowTellsTheFieldsAndTheContainerWhoseKeyItCarries) {
  WriteFile(File("me.cer"), certificate_);
  const ToolResult beforeInstall = Zt({"cert", "show", File("me.cer")});
  ASSERT_EQ(beforeInstall.exitStatus, 0) << beforeInstall.err;
  EXPECT_NE(beforeInstall.out.find("subject:       C=RU,CN=Иванов Иван,SN=Иванов,GN=Иван,SNILS=11223344595\n"),
            std::string::npos)
      << beforeInstall.out;
  EXPECT_NE(beforeInstall.out.find("issuer:        CN=ztcore throw-away test CA\n"), std::string::npos);
  EXPECT_NE(beforeInstall.out.find("key algorithm: gost2001\n"), std::string::npos);
  EXPECT_NE(beforeInstall.out.find("container:     me\n"), std::string::npos) << "matched by its key";
  for (const char* field : {"serial:        ", "valid from:    ", "valid until:   "}) {
    EXPECT_NE(beforeInstall.out.find(field), std::string::npos) << field;
  }
  ASSERT_EQ(Zt({"container", "delete", "--yes", "me"}).exitStatus, 0);
  const ToolResult noContainer = ZtWithInput({"cert", "show", "-"}, certificate_);
  ASSERT_EQ(noContainer.exitStatus, 0) << noContainer.err;
  EXPECT_NE(noContainer.out.find("container:     none on the token\n"), std::string::npos) << noContainer.out;
  // Without the token the certificate's fields still show, and why the container is unknown.
  const ToolResult noToken = ZtWithInput({"cert", "show", "-", "--token", "elsewhere"}, certificate_);
  ASSERT_EQ(noToken.exitStatus, 0) << noToken.err;
  EXPECT_NE(noToken.out.find("subject:       C=RU,"), std::string::npos) << noToken.out;
  EXPECT_NE(noToken.out.find("container:     unknown (error 0x8000013 (LIBR_TOKEN_NOT_DETECTED): "), std::string::npos)
      << noToken.out;
}

TEST_F(ZtCertificateTest, ShowByContainerNameAndListWithTheCertificate) {
  ASSERT_EQ(ZtWithInput({"cert", "install", "-", "me"}, certificate_).exitStatus, 0);
  const ToolResult show = Zt({"cert", "show", "me"});
  ASSERT_EQ(show.exitStatus, 0) << show.err;
  EXPECT_NE(show.out.find("container:     me\n"), std::string::npos) << show.out;
  // The PIN is read once, though both the library and PKCS#11 log in.
  const ToolResult pinFromInput =
      ZtWithInput({"cert", "show", "me", "--pin-file", "-"}, std::string(kDefaultUserPin) + "\n");
  EXPECT_EQ(pinFromInput.exitStatus, 0) << pinFromInput.err;
  EXPECT_EQ(pinFromInput.out, show.out);
  const ToolResult list = Zt({"container", "list", "--json"});
  ASSERT_EQ(list.exitStatus, 0) << list.err;
  EXPECT_EQ(CheckJson(store_->Directory(), list.out,
                      "v[0]['name'] == 'me' and v[0]['has_certificate'] and 'SNILS=11223344595' in v[0]['subject'] "
                      "and re.fullmatch(r'\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ', v[0]['valid_until'])"),
            "")
      << list.out;
  const ToolResult missing = Zt({"cert", "show", "nobody"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(ZtMessage(missing.err),
            "zt: error 0x8000025 (LIBR_CONTAINER_NOT_FOUND): Контейнер не найден. Container: nobody.\n");
}

TEST_F(ZtCertificateTest, StandardInputCannotCarryBothTheCertificateAndThePin) {
  const ToolResult result = ZtWithInput({"cert", "install", "-", "me", "--pin-file", "-"}, certificate_);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find("standard input cannot carry both"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace zt::test
