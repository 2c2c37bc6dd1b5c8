// ZTCORE_TEMPLATES: which key templates CreateContainer sends. "specified" and "standard"
// send one set; "auto" (also when unset) sends the specified set and, after a template
// refusal, the standard set once, which then holds for the rest of the process. A module's
// refusals come from the fault proxy; which set made a key shows in its attributes (the
// specified public key carries CKA_ENCRYPT, the standard one CKA_VERIFY without it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures/fresh_token_store.h"
#include "runtime/allocation_registry.h"
#include "runtime/error_codes.h"
#include "token_test_support.h"
#include "ztcore.h"

namespace zt::test {
namespace {

using test::PrintTo;  // NOLINT(misc-unused-using-decls): GoogleTest finds it by argument lookup for the cases below

const std::string kTrue(1, static_cast<char>(CK_TRUE));
const std::string kFalse(1, static_cast<char>(CK_FALSE));

enum class MadeWith { kSpecified, kStandard };

// Which template set made the container's keys, from the attributes only one set gives.
MadeWith KeysOf(TokenView& token, const std::string& container) {
  const auto publicKeys = token.Objects(CKO_PUBLIC_KEY, container);
  const auto privateKeys = token.Objects(CKO_PRIVATE_KEY, container);
  EXPECT_EQ(publicKeys.size(), 1u);
  EXPECT_EQ(privateKeys.size(), 1u);
  if (publicKeys.size() != 1 || privateKeys.size() != 1) return MadeWith::kSpecified;
  const bool encrypts = token.Attribute(publicKeys[0].handle, CKA_ENCRYPT) == kTrue;
  const bool decrypts = token.Attribute(privateKeys[0].handle, CKA_DECRYPT) == kTrue;
  EXPECT_EQ(encrypts, decrypts) << "the two keys come from different sets";
  if (!encrypts) {
    // The standard set states the private key's protection and use.
    EXPECT_EQ(token.Attribute(publicKeys[0].handle, CKA_VERIFY), kTrue);
    EXPECT_EQ(token.Attribute(privateKeys[0].handle, CKA_SIGN), kTrue);
    EXPECT_EQ(token.Attribute(privateKeys[0].handle, CKA_PRIVATE), kTrue);
    EXPECT_EQ(token.Attribute(privateKeys[0].handle, CKA_SENSITIVE), kTrue);
    EXPECT_EQ(token.Attribute(privateKeys[0].handle, CKA_EXTRACTABLE), kFalse);
    EXPECT_EQ(token.Attribute(privateKeys[0].handle, CKA_DERIVE), kTrue);
  }
  return encrypts ? MadeWith::kSpecified : MadeWith::kStandard;
}

struct SettingCase {
  const char* name;
  const char* value;  // null: unset
  const char* algorithm;
  MadeWith expected;
};

class TemplateSettingTest : public testing::TestWithParam<SettingCase> {};

TEST_P(TemplateSettingTest, AnAcceptingModuleGetsTheChosenSetOnce) {
  FreshTokenStore store;
  UseFaultProxy();
  if (GetParam().value != nullptr) setenv("ZTCORE_TEMPLATES", GetParam().value, 1);
  const Setting algorithm("ZTCORE_KEY_ALGORITHM", GetParam().algorithm);
  ASSERT_EQ(Init(nullptr), 1);
  LogCapture log(store.Directory());
  EXPECT_EQ(CreateContainer(u"one"), 1) << std::hex << GetErrorCode();
  EXPECT_EQ(ProxyCalls("C_GenerateKeyPair"), 1u);
  log.ExpectMessages({});
  TokenView token;
  EXPECT_EQ(KeysOf(token, "one"), GetParam().expected);
  unsetenv("ZTCORE_TEMPLATES");
}

INSTANTIATE_TEST_SUITE_P(
    Values, TemplateSettingTest,
    testing::Values(SettingCase{"Unset2001", nullptr, "gost2001", MadeWith::kSpecified},
                    SettingCase{"Auto2012_256", "auto", "gost2012-256", MadeWith::kSpecified},
                    SettingCase{"Specified2012_512", "specified", "gost2012-512", MadeWith::kSpecified},
                    SettingCase{"Standard2001", "standard", "gost2001", MadeWith::kStandard},
                    SettingCase{"Standard2012_256", "standard", "gost2012-256", MadeWith::kStandard},
                    SettingCase{"Standard2012_512", "standard", "gost2012-512", MadeWith::kStandard}),
    CaseName());

TEST(TemplateSettingTest, AnUnknownValueFailsInitWithALogLineThatNamesTheSetting) {
  FreshTokenStore store;
  const Setting templates("ZTCORE_TEMPLATES", "strict");
  std::remove("ztcore.log");
  EXPECT_EQ(Init(nullptr), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_ARGUMENTS_BAD);
  FILE* file = std::fopen("ztcore.log", "rb");
  ASSERT_NE(file, nullptr);
  std::string log(4096, '\0');
  log.resize(std::fread(log.data(), 1, log.size(), file));
  std::fclose(file);
  EXPECT_NE(log.find("Unknown setting: ZTCORE_TEMPLATES is not auto, specified or standard"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("strict"), std::string::npos) << log;
  std::remove("ztcore.log");
}

struct RefusalCase {
  const char* name;
  const char* code;  // the refusal the proxy returns for the first generation
};

class AutoRetryTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(AutoRetryTest, ATemplateRefusalIsRetriedOnceWithTheStandardSetSilentlyAndRemembered) {
  FreshTokenStore store;
  UseFaultProxy();
  const Setting refusal("ZTFAULT_FAIL", std::string("C_GenerateKeyPair:1:") + GetParam().code);
  ASSERT_EQ(Init(nullptr), 1);
  const std::size_t entries = RegistryEntryCount();
  LogCapture log(store.Directory());
  EXPECT_EQ(CreateContainer(u"first"), 1) << std::hex << GetErrorCode();
  EXPECT_EQ(GetErrorCode(), 0u);
  EXPECT_EQ(ProxyCalls("C_GenerateKeyPair"), 2u);
  EXPECT_EQ(ProxyCalls("C_DestroyObject"), 0u);
  // The choice holds: the next container is made with the standard set at once.
  EXPECT_EQ(CreateContainer(u"second"), 1) << std::hex << GetErrorCode();
  EXPECT_EQ(ProxyCalls("C_GenerateKeyPair"), 3u);
  EXPECT_EQ(RegistryEntryCount(), entries);
  log.ExpectMessages({});
  TokenView token;
  EXPECT_EQ(KeysOf(token, "first"), MadeWith::kStandard);
  EXPECT_EQ(KeysOf(token, "second"), MadeWith::kStandard);
}

INSTANTIATE_TEST_SUITE_P(Refusals, AutoRetryTest,
                         testing::Values(RefusalCase{"TemplateIncomplete", "0xD0"},
                                         RefusalCase{"TemplateInconsistent", "0xD1"},
                                         RefusalCase{"AttributeReadOnly", "0x10"},
                                         RefusalCase{"AttributeTypeInvalid", "0x12"},
                                         RefusalCase{"AttributeValueInvalid", "0x13"}),
                         CaseName());

TEST(AutoRetryTest, AnotherFailureIsNotRetried) {
  FreshTokenStore store;
  UseFaultProxy();
  const Setting failure("ZTFAULT_FAIL", "C_GenerateKeyPair:1:0x30");
  ASSERT_EQ(Init(nullptr), 1);
  LogCapture log(store.Directory());
  EXPECT_EQ(CreateContainer(u"c"), 0);
  EXPECT_EQ(GetErrorCode(), CKR_DEVICE_ERROR);
  EXPECT_EQ(ProxyCalls("C_GenerateKeyPair"), 1u);
  log.ExpectMessages({ErrorLine("30", "Ошибка при обращении к устройству или слоту")});
}

TEST(AutoRetryTest, ARefusedRetryReportsTheSecondRefusalAndIsNotRemembered) {
  FreshTokenStore store;
  UseFaultProxy();
  const Setting refusals("ZTFAULT_FAIL", "C_GenerateKeyPair:1:0xD0,C_GenerateKeyPair:2:0x10");
  ASSERT_EQ(Init(nullptr), 1);
  EXPECT_EQ(CreateContainer(u"c"), 0);
  EXPECT_EQ(GetErrorCode(), CKR_ATTRIBUTE_READ_ONLY);
  EXPECT_EQ(ProxyCalls("C_GenerateKeyPair"), 2u);
  // Nothing was switched: the next call starts with the specified set, which now passes.
  EXPECT_EQ(CreateContainer(u"d"), 1) << std::hex << GetErrorCode();
  EXPECT_EQ(ProxyCalls("C_GenerateKeyPair"), 3u);
  TokenView token;
  EXPECT_TRUE(token.Objects(CKO_PRIVATE_KEY, "c").empty());
  EXPECT_EQ(KeysOf(token, "d"), MadeWith::kSpecified);
}

TEST(AutoRetryTest, KeysARefusedCallMadeAreRemovedByTheirHandlesBeforeTheRetry) {
  FreshTokenStore store;
  UseFaultProxy();
  // The module makes the pair, writes its handles and still answers with a refusal.
  const Setting refusal("ZTFAULT_FAIL_AFTER", "C_GenerateKeyPair:1:0xD0");
  ASSERT_EQ(Init(nullptr), 1);
  EXPECT_EQ(CreateContainer(u"c"), 1) << std::hex << GetErrorCode();
  EXPECT_EQ(ProxyCalls("C_GenerateKeyPair"), 2u);
  EXPECT_EQ(ProxyCalls("C_DestroyObject"), 2u);
  TokenView token;
  EXPECT_EQ(KeysOf(token, "c"), MadeWith::kStandard);
}

TEST(AutoRetryTest, SpecifiedNeverRetries) {
  FreshTokenStore store;
  UseFaultProxy();
  const Setting templates("ZTCORE_TEMPLATES", "specified");
  const Setting refusal("ZTFAULT_FAIL", "C_GenerateKeyPair:1:0xD0");
  ASSERT_EQ(Init(nullptr), 1);
  EXPECT_EQ(CreateContainer(u"c"), 0);
  EXPECT_EQ(GetErrorCode(), CKR_TEMPLATE_INCOMPLETE);
  EXPECT_EQ(ProxyCalls("C_GenerateKeyPair"), 1u);
}

}  // namespace
}  // namespace zt::test
