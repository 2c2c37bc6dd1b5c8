// The templates as a module sees them, through OpenSC's pkcs11-spy (which forwards no vendor
// function) in front of the software token. A strict token refuses the specified templates
// once per kind and gets the standard ones in one more call; with "standard" it gets them
// at once; a permissive token sees the specified templates only, exactly as they always were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fresh_token_store.h"
#include "fixtures/test_ca.h"
#include "token_test_support.h"
#include "ztcore.h"

namespace zt::test {
namespace {

constexpr char kSpyPath[] = "/usr/lib/x86_64-linux-gnu/pkcs11/pkcs11-spy.so";

// Every entry of the spy's log for the function: from its "N: C_Name" line to the blank line.
std::vector<std::string> SpyCalls(const std::string& logPath, const std::string& function) {
  std::ifstream file(logPath);
  std::stringstream whole;
  whole << file.rdbuf();
  const std::string log = whole.str();
  std::vector<std::string> calls;
  const std::string head = ": " + function + "\n";
  for (std::size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    const std::size_t end = log.find("\n\n", at);
    calls.push_back(log.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return calls;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SpyTemplates : public testing::Test {
 protected:
  void SetUp() override {
    if (access(kSpyPath, R_OK) != 0) GTEST_SKIP() << "OpenSC's pkcs11-spy is not installed";
    store_ = std::make_unique<FreshTokenStore>();
    log_ = store_->File("spy.log");
    setenv("ZTCORE_MODULE", kSpyPath, 1);
    setenv("PKCS11SPY", SoftTokenPath().c_str(), 1);
    setenv("PKCS11SPY_OUTPUT", log_.c_str(), 1);
  }
  void TearDown() override {
    for (const char* setting : {"PKCS11SPY", "PKCS11SPY_OUTPUT", "ZTPKCS11_STRICT", "ZTCORE_TEMPLATES"}) {
      unsetenv(setting);
    }
  }

  // A container and an installed certificate for its key (the CA certifies the key value).
  void RunContainerAndCertificate() {
    ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
    LogCapture log(store_->Directory());
    ASSERT_EQ(CreateContainer(u"c"), 1) << std::hex << GetErrorCode();
    if (!GostOpenSslAvailable()) return;
    TestCa ca(store_->Directory());
    ASSERT_TRUE(ca.Ready()) << ca.Error();
    std::vector<uint8_t> der;
    {
      TokenView token;
      const auto keys = token.Objects(CKO_PUBLIC_KEY, "c");
      ASSERT_EQ(keys.size(), 1u);
      const std::string value = token.Attribute(keys[0].handle, CKA_VALUE);
      der = ca.IssueForPublicKey(std::vector<uint8_t>(value.begin(), value.end()));
    }
    ASSERT_FALSE(der.empty()) << ca.Error();
    const std::string path = store_->File("c.der");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(der.data()),
                                                 static_cast<std::streamsize>(der.size()));
    const std::u16string widePath(path.begin(), path.end());
    ASSERT_EQ(SetCertificateToContainer(widePath.c_str(), u"c"), 1) << std::hex << GetErrorCode();
    log.ExpectMessages({});  // a retry that succeeds logs nothing
    certificateInstalled_ = true;
  }

  // NOLINTBEGIN(misc-non-private-member-variables-in-classes): the fixture's state, for its test bodies
  std::unique_ptr<FreshTokenStore> store_;
  std::string log_;
  bool certificateInstalled_ = false;
  // NOLINTEND(misc-non-private-member-variables-in-classes)
};

TEST_F(SpyTemplates, AStrictTokenRefusesTheSpecifiedOnesOnceAndAcceptsTheStandardOnes) {
  setenv("ZTPKCS11_STRICT", "1", 1);
  RunContainerAndCertificate();
  const auto generations = SpyCalls(log_, "C_GenerateKeyPair");
  ASSERT_EQ(generations.size(), 2u);
  EXPECT_TRUE(Has(generations[0], "CKA_LOCAL")) << generations[0];
  EXPECT_TRUE(Has(generations[0], "Returned:  208 CKR_TEMPLATE_INCOMPLETE")) << generations[0];
  EXPECT_FALSE(Has(generations[1], "CKA_LOCAL")) << generations[1];
  EXPECT_TRUE(Has(generations[1], "CKA_GOSTR3411_PARAMS")) << generations[1];
  EXPECT_TRUE(Has(generations[1], "CKA_SENSITIVE")) << generations[1];
  EXPECT_TRUE(Has(generations[1], "Returned:  0 CKR_OK")) << generations[1];
  // The refused call made nothing, so nothing was removed.
  EXPECT_TRUE(SpyCalls(log_, "C_DestroyObject").empty());
  if (!certificateInstalled_) return;
  const auto creations = SpyCalls(log_, "C_CreateObject");
  ASSERT_EQ(creations.size(), 2u);
  EXPECT_FALSE(Has(creations[0], "CKA_CERTIFICATE_TYPE")) << creations[0];
  EXPECT_TRUE(Has(creations[0], "Returned:  208 CKR_TEMPLATE_INCOMPLETE")) << creations[0];
  EXPECT_TRUE(Has(creations[1], "CKA_CERTIFICATE_TYPE")) << creations[1];
  EXPECT_TRUE(Has(creations[1], "CKA_SUBJECT")) << creations[1];
  EXPECT_TRUE(Has(creations[1], "Returned:  0 CKR_OK")) << creations[1];
}

TEST_F(SpyTemplates, StandardSendsTheStandardOnesAtOnce) {
  setenv("ZTPKCS11_STRICT", "1", 1);
  setenv("ZTCORE_TEMPLATES", "standard", 1);
  RunContainerAndCertificate();
  const auto generations = SpyCalls(log_, "C_GenerateKeyPair");
  ASSERT_EQ(generations.size(), 1u);
  EXPECT_FALSE(Has(generations[0], "CKA_LOCAL")) << generations[0];
  if (!certificateInstalled_) return;
  const auto creations = SpyCalls(log_, "C_CreateObject");
  ASSERT_EQ(creations.size(), 1u);
  EXPECT_TRUE(Has(creations[0], "CKA_CERTIFICATE_TYPE")) << creations[0];
}

TEST_F(SpyTemplates, APermissiveTokenSeesOnlyTheSpecifiedOnes) {
  RunContainerAndCertificate();
  const auto generations = SpyCalls(log_, "C_GenerateKeyPair");
  ASSERT_EQ(generations.size(), 1u);
  EXPECT_TRUE(Has(generations[0], "[in] pPublicKeyTemplate[7]")) << generations[0];
  EXPECT_TRUE(Has(generations[0], "CKA_LOCAL")) << generations[0];
  EXPECT_TRUE(Has(generations[0], "CKA_ENCRYPT")) << generations[0];
  EXPECT_FALSE(Has(generations[0], "CKA_SENSITIVE")) << generations[0];
  if (!certificateInstalled_) return;
  const auto creations = SpyCalls(log_, "C_CreateObject");
  ASSERT_EQ(creations.size(), 1u);
  EXPECT_TRUE(Has(creations[0], "[in] pTemplate[5]")) << creations[0];
  EXPECT_FALSE(Has(creations[0], "CKA_CERTIFICATE_TYPE")) << creations[0];
}

}  // namespace
}  // namespace zt::test
