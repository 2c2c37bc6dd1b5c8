// zt cert install-batch beyond the whole batch: a folder with nothing to install, and
// the certificates of several tokens in one folder.
#include <filesystem>

#include "e2e_fixture.h"
#include "fixtures/test_ca.h"

namespace zt::test {
namespace {

// Drives zt cert install-batch over a folder of issued certificates and checks its output together
// with the state of the tokens. The first test gives it nothing to install, first an empty folder
// and then one with an unrelated file, and expects one error and no summary file. The second makes
// requests on two tokens, has a throw-away CA issue both certificates into one folder, and runs
// the command first without and then with a chosen token.
TEST_F(ZtTest, InstallBatchOnAFolderWithoutCertificatesSaysSoAndExitsWithOne) {
  std::filesystem::create_directory(File("issued"));
  for (const bool withOtherFiles : {false, true}) {
    if (withOtherFiles) WriteFile(File("issued/readme.txt"), "not a certificate\n");
    const ToolResult result = Zt({"cert", "install-batch", File("issued")}, {{"ZT_PIN", "0000000000"}});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              "zt: " + File("issued") + " holds no certificate file (DER, base64 or PEM): nothing installed\n");
    EXPECT_EQ(result.out, "");
  }
  const ToolResult tokens = Zt({"token", "list"});
  // By PKCS#11 a failed login sets the token's count-low flag, so its absence shows that no wrong
  // PIN reached the token.
  EXPECT_EQ(tokens.out.find("count low"), std::string::npos) << "no PIN was tried: " << tokens.out;
  EXPECT_FALSE(FileExists(File("issued/install-summary.txt")));
}

TEST_F(ZtTest, InstallBatchWithoutAChosenTokenInstallsIntoEveryTokenPresent) {
  if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
  store_->AddToken("second token");
  TestCa ca(store_->Directory());
  ASSERT_TRUE(ca.Ready()) << ca.Error();
  std::filesystem::create_directory(File("issued"));
  // Each container lives on a different token, so its certificate can be matched on that token
  // alone.
  for (const auto& [name, token] : {std::pair<std::string, std::string>{"anna", kTestTokenLabel},
                                    std::pair<std::string, std::string>{"boris", "second token"}}) {
    const ToolResult request = Zt({"request", "create", "--token", token, "--kind", "person", "--container", name,
                                   "--out", File(name + ".csr"), "--surname", "Иванов", "--given-name", "Иван",
                                   "--common-name", "Иванов " + name, "--snils", "11223344595"});
    ASSERT_EQ(request.exitStatus, 0) << request.err;
    const std::vector<uint8_t> der = ca.IssueFromRequest(File(name + ".csr"));
    ASSERT_FALSE(der.empty()) << ca.Error();
    WriteFile(File("issued/" + name + ".cer"), std::string(der.begin(), der.end()));
  }
  const ToolResult installed = Zt({"cert", "install-batch", File("issued")});
  EXPECT_EQ(installed.exitStatus, 0) << installed.err;
  EXPECT_EQ(installed.out, "anna.cer: installed into anna on token \"" + std::string(kTestTokenLabel) +
                               "\"\nboris.cer: installed into boris on token \"second token\"\n");
  // The count covers the first token only: anna's public key, private key and certificate. The
  // boris certificate is checked separately by reading it back below.
  EXPECT_EQ(CountTokenObjects(), 3);
  const ToolResult second = Zt({"cert", "get", "boris", "-", "--token", "second token"});
  EXPECT_EQ(second.exitStatus, 0) << second.err;
  // With a token chosen, only that one.
  const ToolResult chosen = Zt({"cert", "install-batch", File("issued"), "--token", kTestTokenLabel});
  // Nothing is installed this time: anna's certificate is already in place, and the key for boris
  // is on the token that was not chosen.
  EXPECT_EQ(chosen.exitStatus, 1);
  EXPECT_EQ(chosen.out,
            "anna.cer: skipped (container anna already holds it)\n"
            "boris.cer: no container on the token carries its key\n");
}

}  // namespace
}  // namespace zt::test
