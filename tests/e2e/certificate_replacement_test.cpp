// A certificate re-issued for the same key (a CA's renewal): cert install refuses it,
// cert install --replace puts it in the place of the old one and keeps the key pair,
// install-batch reports it as not installed; and the certificate zt installs carries
// the standard attributes other PKCS#11 tools find it by. Also in the software token's
// strict mode.
#include <filesystem>

#include "e2e_fixture.h"
#include "fixtures/test_ca.h"

namespace zt::test {
namespace {

class ZtCertificateReplacementTest : public ZtTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
    if (GetParam()) environment_["ZTPKCS11_STRICT"] = "1";
    const ToolResult request =
        Zt({"request", "create", "--kind", "person", "--container", "me", "--out", File("me.csr"), "--surname",
            "Иванов", "--given-name", "Иван", "--common-name", "Иванов Иван", "--snils", "11223344595"},
           environment_);
    ASSERT_EQ(request.exitStatus, 0) << request.err;
    ca_ = std::make_unique<TestCa>(store_->Directory());
    ASSERT_TRUE(ca_->Ready()) << ca_->Error();
    Issue("first.cer");
    Issue("renewed.cer");
  }

  void Issue(const std::string& name) {
    const std::vector<uint8_t> der = ca_->IssueFromRequest(File("me.csr"));
    ASSERT_FALSE(der.empty()) << ca_->Error();
    WriteFile(File(name), std::string(der.begin(), der.end()));
  }

  // The serial number `zt cert show` gives for the container's or a file's certificate.
  std::string Serial(const std::string& source) {
    const ToolResult shown = Zt({"cert", "show", source}, environment_);
    const auto at = shown.out.find("serial:        ");
    return at == std::string::npos ? "" : shown.out.substr(at + 15, shown.out.find('\n', at) - at - 15);
  }

  EnvironmentChanges environment_;  // NOLINT(misc-non-private-member-variables-in-classes)
  std::unique_ptr<TestCa> ca_;      // NOLINT(misc-non-private-member-variables-in-classes)
};

TEST_P(ZtCertificateReplacementTest, ReplaceTakesTheRenewedCertificateAndKeepsTheKeys) {
  ASSERT_EQ(Zt({"cert", "install", File("first.cer"), "me"}, environment_).exitStatus, 0);
  const ToolResult refused = Zt({"cert", "install", File("renewed.cer"), "me"}, environment_);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("LIBR_CERT_EXISTS"), std::string::npos) << refused.err;

  const ToolResult replaced = Zt({"cert", "install", "--replace", File("renewed.cer"), "me"}, environment_);
  ASSERT_EQ(replaced.exitStatus, 0) << replaced.err;
  EXPECT_EQ(replaced.out, "me\n");
  EXPECT_EQ(Serial("me"), Serial(File("renewed.cer")));
  EXPECT_EQ(CountTokenObjects(), 3) << "the key pair and one certificate";
  // The key pair still signs: a request for the existing container.
  const ToolResult again =
      Zt({"request", "create", "--existing", "--kind", "person", "--container", "me", "--out", File("again.csr"),
          "--surname", "Иванов", "--given-name", "Иван", "--common-name", "Иванов Иван", "--snils", "11223344595"},
         environment_);
  EXPECT_EQ(again.exitStatus, 0) << again.err;
}

TEST_P(ZtCertificateReplacementTest, AReplacementThatFailsLeavesTheOldCertificate) {
  ASSERT_EQ(Zt({"cert", "install", File("first.cer"), "me"}, environment_).exitStatus, 0);
  // A certificate of another key: the library refuses it, the old one comes back.
  ASSERT_EQ(Zt({"container", "create", "other"}, environment_).exitStatus, 0);
  const ToolResult otherRequest =
      Zt({"request", "create", "--existing", "--kind", "person", "--container", "other", "--out", File("other.csr"),
          "--surname", "Петров", "--given-name", "Пётр", "--common-name", "Петров Пётр", "--snils", "11223344595"},
         environment_);
  ASSERT_EQ(otherRequest.exitStatus, 0) << otherRequest.err;
  const std::vector<uint8_t> der = ca_->IssueFromRequest(File("other.csr"));
  ASSERT_FALSE(der.empty()) << ca_->Error();
  WriteFile(File("other.cer"), std::string(der.begin(), der.end()));
  const ToolResult mismatch = Zt({"cert", "install", "--replace", File("other.cer"), "me"}, environment_);
  EXPECT_EQ(mismatch.exitStatus, 1);
  EXPECT_NE(mismatch.err.find("LIBR_CERT_MISMATCH"), std::string::npos) << mismatch.err;
  EXPECT_EQ(Serial("me"), Serial(File("first.cer")));
  EXPECT_EQ(CountTokenObjects(), 5) << "two key pairs and the old certificate";
}

TEST_P(ZtCertificateReplacementTest, InstallBatchReportsARenewedCertificateAsNotInstalled) {
  std::filesystem::create_directory(File("issued"));
  std::filesystem::copy_file(File("first.cer"), File("issued/first.cer"));
  const ToolResult first = Zt({"cert", "install-batch", File("issued")}, environment_);
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  EXPECT_EQ(first.out, "first.cer: installed into me\n");
  const ToolResult repeated = Zt({"cert", "install-batch", File("issued")}, environment_);
  EXPECT_EQ(repeated.exitStatus, 0) << repeated.err;
  EXPECT_EQ(repeated.out, "first.cer: skipped (container me already holds it)\n");

  std::filesystem::copy_file(File("renewed.cer"), File("issued/renewed.cer"));
  const ToolResult renewed = Zt({"cert", "install-batch", File("issued")}, environment_);
  EXPECT_EQ(renewed.exitStatus, 1);
  EXPECT_EQ(renewed.out,
            "first.cer: skipped (container me already holds it)\n"
            "renewed.cer: not installed: container me holds another certificate (zt cert install "
            "--replace " +
                File("issued/renewed.cer") + " me)\n");
  EXPECT_EQ(Serial("me"), Serial(File("first.cer")));
}

// pkcs11-tool finds the certificate zt installed by its subject, issuer and serial number.
TEST_P(ZtCertificateReplacementTest, TheInstalledCertificateCarriesTheStandardAttributes) {
  ASSERT_EQ(Zt({"cert", "install", File("first.cer"), "me"}, environment_).exitStatus, 0);
  const ToolResult dump = Zt({"dump", "--json"}, environment_);
  ASSERT_EQ(dump.exitStatus, 0) << dump.err;
  EXPECT_EQ(CheckJson(store_->Directory(), dump.out,
                      "[{x['type'] for x in o['attributes'] if x['value']} >= {'CKA_SUBJECT', 'CKA_ISSUER', "
                      "'CKA_SERIAL_NUMBER'} "
                      "for o in v if o['class'] == 'CKO_CERTIFICATE'] == [True]"),
            "")
      << dump.out;
  // Every JSON output of zt gives dates in ISO 8601.
  const ToolResult report = Zt({"report", "--json"}, environment_);
  EXPECT_EQ(CheckJson(store_->Directory(), report.out,
                      "all(re.fullmatch(r'\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ', c['certificate'][k]) "
                      "for t in v for c in t['containers'] for k in ('not_before', 'not_after'))"),
            "")
      << report.out;
}

// --templates specified (or ZTCORE_TEMPLATES) gives the token maker's templates instead:
// a certificate without those attributes, which the strict token refuses.
TEST_P(ZtCertificateReplacementTest, TemplatesSpecifiedInstallsWithTheMakersTemplate) {
  const ToolResult installed =
      Zt({"cert", "install", "--templates", "specified", File("first.cer"), "me"}, environment_);
  if (GetParam()) {
    EXPECT_EQ(installed.exitStatus, 1);
    EXPECT_NE(installed.err.find("(CKR_TEMPLATE_INCOMPLETE)"), std::string::npos) << installed.err;
    EXPECT_EQ(Serial("me"), "") << "nothing installed";
    return;
  }
  ASSERT_EQ(installed.exitStatus, 0) << installed.err;
  const ToolResult dump = Zt({"dump", "--json"}, environment_);
  EXPECT_EQ(CheckJson(store_->Directory(), dump.out,
                      "[{x['type'] for x in o['attributes'] if x['value']} & {'CKA_SUBJECT', 'CKA_ISSUER', "
                      "'CKA_SERIAL_NUMBER'} for o in v if o['class'] == 'CKO_CERTIFICATE'] == [set()]"),
            "")
      << dump.out;
}

INSTANTIATE_TEST_SUITE_P(Modes, ZtCertificateReplacementTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Strict" : "Permissive"; });

}  // namespace
}  // namespace zt::test
