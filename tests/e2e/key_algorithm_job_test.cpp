// The whole job with 2012 keys as a user does it with zt: the token list names the key
// algorithms the token allows; --key-algorithm, --paramset and --subject-rules make the
// container and the request (INNLE as a NumericString); a GOST 2012 test CA issues
// certificates for requests of every algorithm; each installs into its own container
// only, reads back identically, and the dump shows it all.
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "fixtures/test_ca.h"

namespace zt::test {
namespace {

struct JobCase {
  const char* name;
  std::vector<std::string> keyOptions;
  const char* keyAlgorithmShown;  // what `openssl asn1parse` names the request's key algorithm
  TestCaKey caKey;
  bool gnutlsKnowsTheCurve;  // GnuTLS 3.7 lacks TC26's 256-bit curve A
};

class ZtKeyAlgorithmJob : public ZtEmptyStoreTest, public ::testing::WithParamInterface<JobCase> {
 protected:
  void SetUp() override {
    if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
  }
  // The request's DER structure as `openssl asn1parse` prints it.
  ToolResult Parsed(const std::string& request) {
    return RunProgram(store_->Directory(), {"openssl", "asn1parse", "-in", request});
  }
};

const std::vector<std::string> kOrganisation = {
    "--kind",        "organisation",    "--inn",         "7707083893",    "--ogrn",
    "1027700132195", "--kpp",           "773601001",     "--country",     "RU",
    "--surname",     "Иванов",          "--common-name", "ООО «Ромашка»", "--organization",
    "ООО «Ромашка»", "--subject-rules", "2021"};

TEST_P(ZtKeyAlgorithmJob, RequestIssueInstallReadBackAndDump) {
  ASSERT_EQ(Zt({"token", "init", "--label", "2012 job"}).exitStatus, 0);
  const ToolResult list = Zt({"token", "list"});
  ASSERT_EQ(list.exitStatus, 0) << list.err;
  EXPECT_NE(list.out.find("key algorithms:     gost2001, gost2012-256, gost2012-512\n"), std::string::npos) << list.out;

  std::vector<std::string> request = {"request", "create", "--container", "org", "--out", File("org.csr")};
  request.insert(request.end(), kOrganisation.begin(), kOrganisation.end());
  request.insert(request.end(), GetParam().keyOptions.begin(), GetParam().keyOptions.end());
  const ToolResult made = Zt(request);
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  const ToolResult parsed = Parsed(File("org.csr"));
  ASSERT_EQ(parsed.exitStatus, 0) << parsed.err;
  EXPECT_NE(parsed.out.find(GetParam().keyAlgorithmShown), std::string::npos) << parsed.out;
  EXPECT_NE(parsed.out.find(":1.2.643.100.4\n"), std::string::npos) << parsed.out;
  EXPECT_NE(parsed.out.find("NUMERICSTRING     :7707083893"), std::string::npos) << parsed.out;
  EXPECT_EQ(parsed.out.find("INN"), std::string::npos) << parsed.out;
  if (GetParam().gnutlsKnowsTheCurve && FileExists("/usr/bin/certtool")) {
    const ToolResult shown = RunProgram(store_->Directory(), {"certtool", "--crq-info", "--infile", File("org.csr")});
    EXPECT_NE(shown.out.find("Self signature: verified"), std::string::npos) << shown.out << shown.err;
  }
  // A container of the default algorithm beside it.
  ASSERT_EQ(
      Zt({"request", "create", "--kind", "person", "--container", "old", "--out", File("old.csr"), "--common-name",
          "Иванова Анна", "--surname", "Иванова", "--given-name", "Анна", "--snils", "11223344595"})
          .exitStatus,
      0);

  TestCa ca(store_->Directory(), GetParam().caKey);
  ASSERT_TRUE(ca.Ready()) << ca.Error();
  // Each certificate is refused by the other container (both still empty), then installs in its own.
  const std::string names[] = {"org", "old"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> certificate = ca.IssueFromRequest(File(name + ".csr"));
    ASSERT_FALSE(certificate.empty()) << ca.Error();
    WriteFile(File(name + ".cer"), std::string(certificate.begin(), certificate.end()));
    const ToolResult refused = Zt({"cert", "install", File(name + ".cer"), name == "org" ? "old" : "org"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(ZtMessage(refused.err),
              "zt: error 0x8000026 (LIBR_CERT_MISMATCH): Сертификат не соответствует контейнеру.\n");
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const ToolResult installed = Zt({"cert", "install", File(name + ".cer"), name});
    ASSERT_EQ(installed.exitStatus, 0) << installed.err;
    const ToolResult back = Zt({"cert", "get", name, File(name + ".pem")});
    ASSERT_EQ(back.exitStatus, 0) << back.err;
    // zt writes PEM: the armour around the base64 of the DER in 64-character lines.
    const ToolResult base64 = RunProgram(store_->Directory(), {"openssl", "base64", "-in", File(name + ".cer")});
    ASSERT_EQ(base64.exitStatus, 0) << base64.err;
    EXPECT_EQ(FileText(File(name + ".pem")),
              "-----BEGIN CERTIFICATE-----\n" + base64.out + "-----END CERTIFICATE-----\n");
  }
  const ToolResult dump = Zt({"dump"});
  ASSERT_EQ(dump.exitStatus, 0) << dump.err;
  EXPECT_EQ(CountTokenObjects(), 6);  // two key pairs and their certificates
}

INSTANTIATE_TEST_SUITE_P(Algorithms, ZtKeyAlgorithmJob,
                         ::testing::Values(JobCase{"gost2012_256_tc26_a",
                                                   {"--key-algorithm", "gost2012-256", "--paramset",
                                                    "1.2.643.7.1.2.1.1.1"},
                                                   "GOST R 34.10-2012 (256 bit) ParamSet A",
                                                   TestCaKey::kGost2012_256,
                                                   false},
                                           JobCase{"gost2012_512",
                                                   {"--key-algorithm", "gost2012-512"},
                                                   "GOST R 34.10-2012 with 512 bit modulus",
                                                   TestCaKey::kGost2012_512,
                                                   true}),
                         CaseName());

// The script a user runs as the CA (README, scripts/main-job): a 2012 CA issues for
// requests of every key algorithm, and the certificates install.
TEST_F(ZtEmptyStoreTest, TheTestCaScriptMakesA2012CaThatIssuesForEveryAlgorithm) {
  if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
  const std::string script = std::string(ZT_TEST_SOURCE_DIR) + "/../scripts/test-ca";
  ASSERT_EQ(Zt({"token", "init", "--label", "script CA"}).exitStatus, 0);
  const ToolResult init = RunProgram(store_->Directory(), {script, "init", File("ca"), "gost2012-512"});
  ASSERT_EQ(init.exitStatus, 0) << init.err;
  for (const char* algorithm : {"gost2001", "gost2012-256", "gost2012-512"}) {
    SCOPED_TRACE(algorithm);
    const std::string request = File(std::string(algorithm) + ".csr");
    const std::string certificate = File(std::string(algorithm) + ".cer");
    ASSERT_EQ(Zt({"request", "create", "--kind", "person", "--container", algorithm, "--out", request, "--common-name",
                  "Иванова Анна", "--surname", "Иванова", "--given-name", "Анна", "--snils", "11223344595",
                  "--key-algorithm", algorithm})
                  .exitStatus,
              0);
    const ToolResult issued = RunProgram(store_->Directory(), {script, "issue", File("ca"), request, certificate});
    ASSERT_EQ(issued.exitStatus, 0) << issued.err;
    const ToolResult installed = Zt({"cert", "install", certificate, algorithm});
    EXPECT_EQ(installed.exitStatus, 0) << installed.err;
  }
  const ToolResult unknown = RunProgram(store_->Directory(), {script, "init", File("other"), "rsa"});
  EXPECT_EQ(unknown.exitStatus, 2);
}

TEST_F(ZtEmptyStoreTest, KeyOptionsRefuseWhatTheyDoNotKnow) {
  ASSERT_EQ(Zt({"token", "init", "--label", "options"}).exitStatus, 0);
  const ToolResult algorithm = Zt({"container", "create", "c", "--key-algorithm", "rsa"});
  EXPECT_EQ(algorithm.exitStatus, 2) << algorithm.err;
  const ToolResult rules =
      Zt({"request", "create", "--kind", "person", "--container", "c", "--out", File("c.csr"), "--common-name", "x",
          "--surname", "Иванова", "--given-name", "Анна", "--snils", "11223344595", "--subject-rules", "2020"});
  EXPECT_EQ(rules.exitStatus, 2) << rules.err;
  // A parameter set of another algorithm: the library's Init refuses it.
  const ToolResult paramSet = Zt({"container", "create", "c", "--paramset", "1.2.643.7.1.2.1.2.1"});
  EXPECT_EQ(paramSet.exitStatus, 1);
  EXPECT_NE(paramSet.err.find("zt: error 0x8000010"), std::string::npos) << paramSet.err;
  EXPECT_EQ(CountTokenObjects(), 0);
  const ToolResult made =
      Zt({"container", "create", "c", "--key-algorithm", "gost2012-512", "--paramset", "1.2.643.7.1.2.1.2.1"});
  EXPECT_EQ(made.exitStatus, 0) << made.err;
  EXPECT_EQ(CountTokenObjects(), 2);
}

}  // namespace
}  // namespace zt::test
