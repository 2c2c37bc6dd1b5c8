// zt report: every token's containers and certificates with their days left, the
// --expiring filter and its exit status for monitoring, the login only with a PIN given,
// and a token whose login fails reported on its own line while the others are listed.
#include "e2e_fixture.h"
#include "fixtures/outside_program_settings.h"
#include "fixtures/test_ca.h"

namespace zt::test {
namespace {

// The CA script sits in the source tree, outside the temporary store, so its path is built from
// the source directory; the files it makes go to the store's directory.
const std::string kTestCa = std::string(ZT_TEST_SOURCE_DIR) + "/../scripts/test-ca";

// Every test here starts with its own test CA, and ContainerWithCertificate takes a container
// through request, issue and install with it. The script is run on the store's directory, so "ca",
// "short.csr" and "short.cer" are named relative to it, while zt gets the same files through
// File().
class ZtReportTest : public ZtTest {
 protected:
  // gtest does not run the test body after a skip or a fatal failure in SetUp, so the tests can
  // count on the CA being there.
  void SetUp() override {
    if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
    const ToolResult ca = RunProgram(store_->Directory(), {kTestCa, "init", "ca"});
    ASSERT_EQ(ca.exitStatus, 0) << ca.err;
  }

  // A person's container and request, and a certificate for it valid for `days` days.
  void ContainerWithCertificate(const std::string& name, const std::string& days) {
    // This step makes the container and its keys, so it has to come before issue and install. The
    // common name carries the container's name: "short" gives "Иванов short", which the report
    // tests search for. A failed ASSERT returns from this helper, not from the test that called
    // it.
    const ToolResult request =
        Zt({"request", "create", "--kind", "person", "--container", name, "--out", File(name + ".csr"), "--surname",
            "Иванов", "--given-name", "Иван", "--common-name", "Иванов " + name, "--snils", "11223344595"});
    ASSERT_EQ(request.exitStatus, 0) << request.err;
    const ToolResult issued =
        RunProgram(store_->Directory(), {kTestCa, "issue", "ca", name + ".csr", name + ".cer", days});
    ASSERT_EQ(issued.exitStatus, 0) << issued.err;
    const ToolResult installed = Zt({"cert", "install", File(name + ".cer"), name});
    ASSERT_EQ(installed.exitStatus, 0) << installed.err;
  }
};

// Three containers cover the cases of the filter: one day left, 400 days left and no certificate
// at all. They are made in an order that is not alphabetical, so that the last check can see the
// report sort them.
TEST_F(ZtReportTest, ListsEveryContainerWithTheDaysLeftAndFiltersWhatExpires) {
  ContainerWithCertificate("short", "1");
  ContainerWithCertificate("long", "400");
  ASSERT_EQ(Zt({"container", "create", "bare"}).exitStatus, 0);
  const EnvironmentChanges pin = {{"ZT_PIN", kDefaultUserPin}};

  const ToolResult all = Zt({"report"}, pin);
  // Without --expiring the status stays 0, even with a certificate that has one day left.
  EXPECT_EQ(all.exitStatus, 0) << all.err;
  EXPECT_NE(all.out.find(std::string("token \"") + kTestTokenLabel + "\" serial "), std::string::npos) << all.out;
  const char* const bareContainer =
      "  container bare\n    key:          gost2001, CryptoPro A (1.2.643.2.2.35.1)\n    certificate:  none\n";
  // Each piece is searched for on its own, so this loop does not check their order. The counts are
  // the full 400 and 1 although some seconds have passed since the issue, and one day is written
  // in the singular.
  for (const char* line : {bareContainer, "  container long\n", "    certificate:  Иванов long\n", " (400 days left)\n",
                           "    certificate:  Иванов short\n", " (1 day left)\n",
                           "    issuer:       CN=ztcore throw-away GOST test CA,O=ztcore test CA,C=RU\n"}) {
    EXPECT_NE(all.out.find(line), std::string::npos) << line << "\n" << all.out;
  }
  // A note tells of a login left out or failed, or of a token that cannot be read; with the right
  // PIN there is none.
  EXPECT_EQ(all.out.find("note:"), std::string::npos) << all.out;

  // 1 day is within 30 and 400 is not. The bare container has no certificate that could expire, so
  // the filter drops it too. Status 1 is the signal that something was found.
  const ToolResult expiring = Zt({"report", "--expiring", "30"}, pin);
  EXPECT_EQ(expiring.exitStatus, 1) << expiring.err;
  EXPECT_NE(expiring.out.find("  container short\n"), std::string::npos) << expiring.out;
  EXPECT_EQ(expiring.out.find("  container long\n"), std::string::npos) << expiring.out;
  EXPECT_EQ(expiring.out.find("  container bare\n"), std::string::npos) << expiring.out;

  const ToolResult json = Zt({"report", "--expiring", "30", "--json"}, pin);
  EXPECT_EQ(json.exitStatus, 1);
  // CheckJson evaluates a Python expression with the parsed output as v and gives an empty string
  // when it holds.
  EXPECT_EQ(CheckJson(store_->Directory(), json.out,
                      "len(v) == 1 and v[0]['logged_in'] and v[0]['notes'] == [] and "
                      "[c['name'] for c in v[0]['containers']] == ['short'] and "
                      "v[0]['containers'][0]['certificate']['days_left'] == 1 and "
                      "not v[0]['containers'][0]['certificate']['expired'] and "
                      "v[0]['containers'][0]['private_key'] is True and "
                      "v[0]['containers'][0]['parameter_set'] == '1.2.643.2.2.35.1'"),
            "")
      << json.out;

  // One day left is more than 0, so nothing matches. The token's own entry goes as well: the
  // result is an empty list, not a token with no containers.
  const ToolResult nothing = Zt({"report", "--expiring", "0", "--json"}, pin);
  EXPECT_EQ(nothing.exitStatus, 0) << nothing.err;
  EXPECT_EQ(CheckJson(store_->Directory(), nothing.out, "v == []"), "") << nothing.out;

  const ToolResult everything = Zt({"report", "--json"}, pin);
  // The "and" in the expression yields None for a container without a certificate instead of
  // indexing into null. The containers come sorted by name, not in the order of their creation.
  EXPECT_EQ(CheckJson(store_->Directory(), everything.out,
                      "[(c['name'], c['certificate'] and c['certificate']['days_left']) for c in v[0]['containers']] "
                      "== [('bare', None), ('long', 400), ('short', 1)]"),
            "")
      << everything.out;
}

TEST_F(ZtReportTest, WithoutAPinOnlyThePublicObjectsAreReadAndANoteSaysSo) {
  ContainerWithCertificate("short", "1");
  const ToolResult text = Zt({"report"}, {{"ZT_PIN", std::nullopt}});
  EXPECT_EQ(text.exitStatus, 0) << text.err;
  EXPECT_NE(text.out.find("  note: no PIN given: private objects not read\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("    certificate:  Иванов short\n"), std::string::npos) << text.out;
  const ToolResult json = Zt({"report", "--json"}, {{"ZT_PIN", std::nullopt}});
  // None means that the private key could not be looked for without a login; False would claim
  // that there is none.
  EXPECT_EQ(CheckJson(store_->Directory(), json.out,
                      "not v[0]['logged_in'] and v[0]['containers'][0]['private_key'] is None and "
                      "v[0]['containers'][0]['public_key']"),
            "")
      << json.out;
  // A monitoring job without a PIN hears of what expires, not of the logins it left out.
  const ToolResult quiet = Zt({"report", "--expiring", "0"}, {{"ZT_PIN", std::nullopt}});
  EXPECT_EQ(quiet.exitStatus, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  const ToolResult expiring = Zt({"report", "--expiring", "2"}, {{"ZT_PIN", std::nullopt}});
  EXPECT_EQ(expiring.exitStatus, 1) << expiring.err;
  EXPECT_NE(expiring.out.find("  container short\n"), std::string::npos) << expiring.out;
  // No login was tried: the token still has all its PIN tries.
  const ToolResult list = Zt({"token", "list", "--json"});
  // One wrong PIN is enough to raise this flag on the software token (see pin_messages_test.cpp),
  // so its absence rules out even a single failed login.
  EXPECT_EQ(CheckJson(store_->Directory(), list.out, "'user PIN count low' not in v[0]['token']['flags']"), "")
      << list.out;
}

// The certificate of "short" is written a second time under another id that has no keys. The
// report must list it as a container of its own and leave "short" with its keys.
TEST_F(ZtReportTest, ACertificateWithoutKeysIsShownAsSuch) {
  ContainerWithCertificate("short", "1");
  std::vector<std::string> tool = OutsideProgramSettings();
  // env takes the settings as its first arguments and then runs the program named after them, so
  // it has to stand in front.
  tool.insert(tool.begin(), "env");
  tool.insert(tool.end(), {"pkcs11-tool", "--module", SoftTokenPath(), "--login", "--pin", kDefaultUserPin,
                           "--write-object", "short.cer", "--type", "cert", "--id", "6f727068616e"});
  const ToolResult written = RunProgram(store_->Directory(), tool);
  // 127 is the status env gives when it cannot find the program.
  if (written.exitStatus == 127) GTEST_SKIP() << "pkcs11-tool is not installed";
  ASSERT_EQ(written.exitStatus, 0) << written.out << written.err;
  const ToolResult json = Zt({"report", "--json"}, {{"ZT_PIN", kDefaultUserPin}});
  // After a login the missing private key is a fact, hence False and not None. With no key to
  // read, the algorithm is None.
  EXPECT_EQ(CheckJson(store_->Directory(), json.out,
                      "[(c['name'], c['private_key'], c['public_key'], c['key_algorithm']) for c in "
                      "v[0]['containers']] == [('orphan', False, False, None), ('short', True, True, "
                      "'gost2001')]"),
            "")
      << json.out;
  const ToolResult text = Zt({"report"}, {{"ZT_PIN", kDefaultUserPin}});
  EXPECT_NE(text.out.find("  container orphan\n    key:          none (a certificate without keys)\n"),
            std::string::npos)
      << text.out;
}

TEST_F(ZtReportTest, ATokenWhoseLoginFailsIsReportedAndTheOthersListed) {
  ContainerWithCertificate("short", "1");
  // ZT_PIN at init becomes the new token's user PIN, so the default PIN used for the report below
  // fits the first token and fails on this one.
  const ToolResult second = Zt({"token", "init", "--label", "second"}, {{"ZT_PIN", "5555555555"}});
  ASSERT_EQ(second.exitStatus, 0) << second.err;
  const ToolResult report = Zt({"report", "--expiring", "30"}, {{"ZT_PIN", kDefaultUserPin}});
  // The first token's certificate, with 1 day left, accounts for the status 1. The second token
  // has no containers, yet it stays in the filtered output because of its note.
  EXPECT_EQ(report.exitStatus, 1) << report.err;
  EXPECT_NE(report.out.find("  container short\n"), std::string::npos) << report.out;
  EXPECT_NE(report.out.find("token \"second\" serial "), std::string::npos) << report.out;
  EXPECT_NE(report.out.find("  note: login failed, private objects not read: error 0xa0 (CKR_PIN_INCORRECT)"),
            std::string::npos)
      << report.out;
  // With its own PIN the second token logs in. --token limits the report to it, so the expiring
  // certificate on the other token does not show.
  const ToolResult chosen = Zt({"--token", "second", "report", "--json"}, {{"ZT_PIN", "5555555555"}});
  EXPECT_EQ(chosen.exitStatus, 0) << chosen.err;
  EXPECT_EQ(CheckJson(store_->Directory(), chosen.out,
                      "len(v) == 1 and v[0]['label'] == 'second' and v[0]['logged_in'] and v[0]['containers'] == []"),
            "")
      << chosen.out;
}

// The first token's search fails on the module (through the fault proxy): its line says
// so, and the second token is still listed.
TEST_F(ZtReportTest, ATokenThatCannotBeReadIsReportedAndTheOthersListed) {
  store_->AddToken("second");
  ASSERT_EQ(Zt({"--token", "second", "container", "create", "kept"}).exitStatus, 0);
  // The proxy is loaded in place of the software token and passes calls on to the module named in
  // ZTFAULT_MODULE. The injected return value 0x30 comes back in the report as CKR_DEVICE_ERROR.
  const EnvironmentChanges faults = {
      {"ZTFAULT_MODULE", SoftTokenPath()}, {"ZTFAULT_FAIL", "C_FindObjectsInit:1:0x30"}, {"ZT_PIN", kDefaultUserPin}};
  const ToolResult report = Zt({"--module", FaultProxyPath(), "report", "--json"}, faults);
  EXPECT_EQ(report.exitStatus, 0) << report.err;
  // The unreadable token keeps its entry, with no containers and the error as its note, and the
  // status is still 0.
  EXPECT_EQ(CheckJson(store_->Directory(), report.out,
                      "len(v) == 2 and v[0]['containers'] == [] and "
                      "v[0]['notes'][0].startswith('cannot be read: error 0x30 (CKR_DEVICE_ERROR)') and "
                      "v[1]['label'] == 'second' and [c['name'] for c in v[1]['containers']] == ['kept']"),
            "")
      << report.out;
  // The filter would drop a token with nothing expiring, but a read failure has to stay visible to
  // monitoring, so the note is printed. It does not turn the status into 1.
  const ToolResult expiring = Zt({"--module", FaultProxyPath(), "report", "--expiring", "30"}, faults);
  EXPECT_EQ(expiring.exitStatus, 0) << expiring.err;
  EXPECT_NE(expiring.out.find("  note: cannot be read: error 0x30 (CKR_DEVICE_ERROR)"), std::string::npos)
      << expiring.out;
}

// This test needs no certificates, so it uses ZtTest and runs without the GOST engine too. An
// empty value, a negative one, a word and a number beyond the accepted range all give status 2,
// which keeps them apart from the 1 of a certificate that expires.
TEST_F(ZtTest, ReportUsageErrors) {
  for (const char* days : {"", "-1", "x", "9999999"}) {
    const ToolResult result = Zt({"report", "--expiring", days});
    EXPECT_EQ(result.exitStatus, 2) << days;
    EXPECT_NE(result.err.find("--expiring"), std::string::npos) << result.err;
  }
  EXPECT_EQ(Zt({"report", "extra"}).exitStatus, 2);
}

}  // namespace
}  // namespace zt::test
