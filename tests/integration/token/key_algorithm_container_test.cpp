// CreateContainer under ZTCORE_KEY_ALGORITHM and ZTCORE_KEY_PARAMSET: the key pair of each
// algorithm with both parameter attributes and its generation mechanism, and a module that
// refuses the 2012 templates, which fails with the module's code and leaves nothing behind.
#include <gtest/gtest.h>
#include <p11-kit/pkcs11.h>
#include <p11-kit/pkcs11x.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fixtures/fresh_token_store.h"
#include "runtime/allocation_registry.h"
#include "token_test_support.h"
#include "ztcore.h"

namespace zt::test {
namespace {

std::string Der(std::initializer_list<uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

CK_ULONG UlongOf(const std::string& value) {
  CK_ULONG number = 0;
  if (value.size() == sizeof number) std::memcpy(&number, value.data(), sizeof number);
  return number;
}

class KeyAlgorithmContainer : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("ZTCORE_KEY_ALGORITHM");
    unsetenv("ZTCORE_KEY_PARAMSET");
    unsetenv("ZTFAULT_FAIL");
  }
};

TEST_F(KeyAlgorithmContainer, EachAlgorithmMakesItsKeyPair) {
  const std::string cryptoProA = Der({0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x23, 0x01});
  const struct {
    const char* algorithm;
    const char* paramSetSetting;
    std::string paramSet;
    std::string digest;
    CK_KEY_TYPE keyType;
    CK_MECHANISM_TYPE mechanism;
  } cases[] = {
      {nullptr, nullptr, cryptoProA, Der({0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x1E, 0x01}), CKK_GOSTR3410,
       CKM_GOSTR3410_KEY_PAIR_GEN},
      {"gost2001", "1.2.643.2.2.36.0", Der({0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x24, 0x00}),
       Der({0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x1E, 0x01}), CKK_GOSTR3410, CKM_GOSTR3410_KEY_PAIR_GEN},
      {"gost2012-256", nullptr, cryptoProA, Der({0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x02, 0x02}),
       CKK_GOSTR3410, CKM_GOSTR3410_KEY_PAIR_GEN},
      {"gost2012-256", "1.2.643.7.1.2.1.1.4", Der({0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x01, 0x04}),
       Der({0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x02, 0x02}), CKK_GOSTR3410, CKM_GOSTR3410_KEY_PAIR_GEN},
      {"gost2012-512", nullptr, Der({0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x02, 0x01}),
       Der({0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x02, 0x03}), CKK_GOSTR3410_512,
       CKM_GOSTR3410_512_KEY_PAIR_GEN},
  };
  FreshTokenStore store;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.algorithm ? c.algorithm : "nothing set") + " " +
                 (c.paramSetSetting ? c.paramSetSetting : ""));
    if (c.algorithm != nullptr) setenv("ZTCORE_KEY_ALGORITHM", c.algorithm, 1);
    if (c.paramSetSetting != nullptr) setenv("ZTCORE_KEY_PARAMSET", c.paramSetSetting, 1);
    ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
    const std::size_t entries = RegistryEntryCount();
    const std::u16string name = u"key" + std::u16string(1, static_cast<char16_t>(u'0' + n));
    std::string id = "key";
    id += std::to_string(n++);
    ASSERT_EQ(CreateContainer(name.c_str()), 1) << std::hex << GetErrorCode();
    EXPECT_EQ(RegistryEntryCount(), entries);
    TokenView token;
    for (CK_OBJECT_CLASS objectClass : {CKO_PUBLIC_KEY, CKO_PRIVATE_KEY}) {
      const std::vector<TokenObject> keys = token.Objects(objectClass, id);
      ASSERT_EQ(keys.size(), 1u);
      EXPECT_EQ(UlongOf(token.Attribute(keys[0].handle, CKA_KEY_TYPE)), c.keyType);
      EXPECT_EQ(UlongOf(token.Attribute(keys[0].handle, CKA_KEY_GEN_MECHANISM)), c.mechanism);
      EXPECT_EQ(token.Attribute(keys[0].handle, CKA_GOSTR3410_PARAMS), c.paramSet);
      EXPECT_EQ(token.Attribute(keys[0].handle, CKA_GOSTR3411_PARAMS), c.digest);
    }
    unsetenv("ZTCORE_KEY_ALGORITHM");
    unsetenv("ZTCORE_KEY_PARAMSET");
  }
}

TEST_F(KeyAlgorithmContainer, AModuleWithoutThe2012MechanismFailsWithItsCodeAndLeavesNothing) {
  FreshTokenStore store;
  UseFaultProxy();
  setenv("ZTCORE_KEY_ALGORITHM", "gost2012-512", 1);
  setenv("ZTFAULT_FAIL", "C_GenerateKeyPair:1:0x70", 1);  // CKR_MECHANISM_INVALID
  ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
  const std::size_t entries = RegistryEntryCount();
  EXPECT_EQ(CreateContainer(u"refused"), 0);
  EXPECT_EQ(GetErrorCode(), CKR_MECHANISM_INVALID);
  EXPECT_EQ(RegistryEntryCount(), entries);
  TokenView token;
  EXPECT_TRUE(token.Objects(CKO_PRIVATE_KEY).empty());
  EXPECT_TRUE(token.Objects(CKO_PUBLIC_KEY).empty());
}

}  // namespace
}  // namespace zt::test
