// The whole job with zt through modules that forward to the software token but offer no
// vendor function: OpenSC's pkcs11-spy, and the fault proxy built to export nothing but
// C_GetFunctionList, for 2001 and 2012 keys. The library builds the requests itself; the
// CA accepts them.
#include <unistd.h>

#include <cstdlib>
#include <ostream>

#include "e2e_fixture.h"
#include "fixtures/test_ca.h"

namespace zt::test {
namespace {

constexpr char kSpyPath[] = "/usr/lib/x86_64-linux-gnu/pkcs11/pkcs11-spy.so";

struct ModuleCase {
  const char* name;
  std::string module;
  const char* forwardSetting;  // the module's setting that names the software token
  // The spy's own blocks are reported as leaks once zt has unloaded it, when their
  // module can no longer be named for a suppression; leak checks of zt stay with the
  // other case.
  bool leaksOfItsOwn;
  const char* keyAlgorithm;  // ZTCORE_KEY_ALGORITHM of the new containers
  // ZTCORE_TEMPLATES with the software token in strict mode; null: neither is set.
  const char* strictTemplates;
};
void PrintTo(const ModuleCase& testCase, std::ostream* out) { *out << testCase.name; }

class ZtThroughModuleTest : public ZtEmptyStoreTest, public ::testing::WithParamInterface<ModuleCase> {
 protected:
  void SetUp() override {
    if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
    if (access(GetParam().module.c_str(), R_OK) != 0) GTEST_SKIP() << GetParam().module << " is not installed";
    setenv("ZTCORE_MODULE", GetParam().module.c_str(), 1);
    setenv(GetParam().forwardSetting, SoftTokenPath().c_str(), 1);
    setenv("ZTCORE_KEY_ALGORITHM", GetParam().keyAlgorithm, 1);
    setenv("PKCS11SPY_OUTPUT", File("spy.log").c_str(), 1);
    if (GetParam().strictTemplates != nullptr) {
      setenv("ZTPKCS11_STRICT", "1", 1);
      setenv("ZTCORE_TEMPLATES", GetParam().strictTemplates, 1);
    }
    if (GetParam().leaksOfItsOwn) {
      const char* asan = std::getenv("ASAN_OPTIONS");
      savedAsanOptions_ = asan != nullptr ? asan : "";
      setenv("ASAN_OPTIONS", (savedAsanOptions_ + (savedAsanOptions_.empty() ? "" : ":") + "detect_leaks=0").c_str(),
             1);
    }
  }
  void TearDown() override {
    for (const char* setting :
         {"ZTCORE_MODULE", "PKCS11SPY", "ZTFAULT_MODULE", "PKCS11SPY_OUTPUT", "ZTCORE_KEY_ALGORITHM", "ZTPKCS11_STRICT",
          "ZTCORE_TEMPLATES"}) {
      unsetenv(setting);
    }
    if (GetParam().leaksOfItsOwn) setenv("ASAN_OPTIONS", savedAsanOptions_.c_str(), 1);
  }

 private:
  std::string savedAsanOptions_;
};

TEST_P(ZtThroughModuleTest, InitRequestIssueInstallReadBackAndDump) {
  const ToolResult init = Zt({"token", "init", "--label", "through a module"});
  ASSERT_EQ(init.exitStatus, 0) << init.err;
  const ToolResult request =
      Zt({"request",        "create",        "--kind",       "organisation", "--container",   "org",
          "--out",          File("org.csr"), "--inn",        "007707083893", "--ogrn",        "1027700132195",
          "--surname",      "Иванов",        "--given-name", "Иван",         "--common-name", "ООО Ромашка",
          "--organization", "ООО Ромашка",   "--country",    "RU",           "--email",       "info@example.org"});
  ASSERT_EQ(request.exitStatus, 0) << request.err;
  TestCa ca(store_->Directory());
  ASSERT_TRUE(ca.Ready()) << ca.Error();
  const std::vector<uint8_t> certificate = ca.IssueFromRequest(File("org.csr"));
  ASSERT_FALSE(certificate.empty()) << ca.Error();
  WriteFile(File("org.cer"), std::string(certificate.begin(), certificate.end()));
  const ToolResult install = Zt({"cert", "install", File("org.cer"), "org"});
  ASSERT_EQ(install.exitStatus, 0) << install.err;
  const ToolResult get = Zt({"cert", "get", "org", File("org.pem")});
  ASSERT_EQ(get.exitStatus, 0) << get.err;
  EXPECT_NE(FileText(File("org.pem")).find("-----BEGIN CERTIFICATE-----"), std::string::npos);
  const ToolResult existing =
      Zt({"request", "create", "--existing", "--kind", "person", "--container", "org", "--out", File("again.csr"),
          "--surname", "Иванов", "--given-name", "Иван", "--common-name", "Иванов Иван", "--snils", "11223344595"});
  ASSERT_EQ(existing.exitStatus, 0) << existing.err;
  EXPECT_FALSE(ca.IssueFromRequest(File("again.csr")).empty()) << ca.Error();
  const ToolResult dump = Zt({"dump"});
  ASSERT_EQ(dump.exitStatus, 0) << dump.err;
  EXPECT_NE(dump.out.find("Object: CKO_CERTIFICATE"), std::string::npos) << dump.out;
  EXPECT_EQ(CountTokenObjects(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, ZtThroughModuleTest,
    ::testing::Values(
        ModuleCase{"Pkcs11Spy", kSpyPath, "PKCS11SPY", true, "gost2001", nullptr},
        ModuleCase{"Pkcs11Spy2012_256", kSpyPath, "PKCS11SPY", true, "gost2012-256", nullptr},
        ModuleCase{"Pkcs11Spy2012_512", kSpyPath, "PKCS11SPY", true, "gost2012-512", nullptr},
        ModuleCase{"FunctionListOnly", ListOnlyProxyPath(), "ZTFAULT_MODULE", false, "gost2001", nullptr},
        ModuleCase{"FunctionListOnly2012_256", ListOnlyProxyPath(), "ZTFAULT_MODULE", false, "gost2012-256", nullptr},
        ModuleCase{"FunctionListOnly2012_512", ListOnlyProxyPath(), "ZTFAULT_MODULE", false, "gost2012-512", nullptr},
        // The software token in strict mode: the standard templates through the spy, and
        // the specified ones refused once per zt process and retried.
        ModuleCase{"Pkcs11SpyStrictStandard", kSpyPath, "PKCS11SPY", true, "gost2001", "standard"},
        ModuleCase{"Pkcs11SpyStrictStandard2012_256", kSpyPath, "PKCS11SPY", true, "gost2012-256", "standard"},
        ModuleCase{"Pkcs11SpyStrictStandard2012_512", kSpyPath, "PKCS11SPY", true, "gost2012-512", "standard"},
        ModuleCase{"FunctionListOnlyStrictAuto", ListOnlyProxyPath(), "ZTFAULT_MODULE", false, "gost2001", "auto"}),
                         CaseName());

}  // namespace
}  // namespace zt::test
