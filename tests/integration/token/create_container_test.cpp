// CreateContainer against the software token: the key pair it leaves, names compared
// byte for byte as UTF-8, refused and failing creations (which leave nothing behind),
// and the keys as an independent PKCS#11 client (pkcs11-tool) lists them.
#include <gtest/gtest.h>

#include <cstdio>

#include "api/process_state.h"
#include "fixtures/fresh_token_store.h"
#include "fixtures/outside_program_settings.h"
#include "runtime/allocation_registry.h"
#include "token_test_support.h"
#include "ztcore.h"

namespace zt::test {
namespace {

using test::PrintTo;  // NOLINT(misc-unused-using-decls): GoogleTest finds it by argument lookup for the cases below

const std::string kContainerExistsLine = ErrorLine("8000027", "Контейнер уже существует.");

std::string Utf8(std::u8string_view text) { return {text.begin(), text.end()}; }

bool IsIdentifierText(const std::string& text) { return MatchesPattern(text, std::string(32, 'x')); }

TEST(CreateContainerTest, SecondCreationUnderOneNameIsRefusedAndOnePairRemains) {
  FreshTokenStore store;
  ASSERT_EQ(Init(nullptr), 1);
  std::size_t entries = RegistryEntryCount();
  EXPECT_EQ(CreateContainer(u"pair"), 1);
  EXPECT_EQ(GetErrorCode(), 0u);
  EXPECT_EQ(RegistryEntryCount(), entries);
  LogCapture log(store.Directory());
  EXPECT_EQ(CreateContainer(u"pair"), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_CONTAINER_EXISTS);
  EXPECT_EQ(RegistryEntryCount(), entries);
  log.ExpectMessages({kContainerExistsLine});
  TokenView token;
  EXPECT_EQ(token.Objects(CKO_PRIVATE_KEY, "pair").size(), 1u);
  EXPECT_EQ(token.Objects(CKO_PUBLIC_KEY, "pair").size(), 1u);
}

TEST(CreateContainerTest, KeysCarryTheNameAsIdAndTwoDifferentIdentifierLabels) {
  FreshTokenStore store;
  ASSERT_EQ(Init(nullptr), 1);
  ASSERT_EQ(CreateContainer(u"named"), 1);
  TokenView token;
  std::vector<TokenObject> privateKeys = token.Objects(CKO_PRIVATE_KEY);
  std::vector<TokenObject> publicKeys = token.Objects(CKO_PUBLIC_KEY);
  ASSERT_EQ(privateKeys.size(), 1u);
  ASSERT_EQ(publicKeys.size(), 1u);
  EXPECT_EQ(privateKeys[0].id, "named");
  EXPECT_EQ(publicKeys[0].id, "named");
  EXPECT_TRUE(IsIdentifierText(privateKeys[0].label)) << privateKeys[0].label;
  EXPECT_TRUE(IsIdentifierText(publicKeys[0].label)) << publicKeys[0].label;
  EXPECT_NE(privateKeys[0].label, publicKeys[0].label);
  const std::string cryptoProA("\x06\x07\x2A\x85\x03\x02\x02\x23\x01", 9);
  for (const TokenObject& key : {privateKeys[0], publicKeys[0]}) {
    EXPECT_EQ(token.Attribute(key.handle, CKA_GOSTR3410_PARAMS), cryptoProA);
    EXPECT_EQ(token.Attribute(key.handle, CKA_TOKEN), std::string(1, CK_TRUE));
  }
  EXPECT_EQ(token.Attribute(publicKeys[0].handle, CKA_ENCRYPT), std::string(1, CK_TRUE));
  EXPECT_EQ(token.Attribute(privateKeys[0].handle, CKA_DECRYPT), std::string(1, CK_TRUE));
}

struct NameCase {
  const char* name;
  std::u16string wide;
  std::string utf8;
};

class ContainerNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ContainerNameTest, IsStoredAsUtf8AndFoundAgainByTheSameName) {
  FreshTokenStore store;
  ASSERT_EQ(Init(nullptr), 1);
  EXPECT_EQ(CreateContainer(GetParam().wide.c_str()), 1);
  EXPECT_EQ(CreateContainer(GetParam().wide.c_str()), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_CONTAINER_EXISTS);
  TokenView token;
  EXPECT_EQ(token.Objects(CKO_PRIVATE_KEY, GetParam().utf8).size(), 1u);
  EXPECT_EQ(token.Objects(CKO_PUBLIC_KEY, GetParam().utf8).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Names, ContainerNameTest,
                         testing::Values(NameCase{"Ascii", u"container-1", "container-1"},
                                         NameCase{"Cyrillic", u"Ключ №1", Utf8(u8"Ключ №1")},
                                         NameCase{"SurrogatePair", u"clef \U0001D11E", Utf8(u8"clef \U0001D11E")}),
                         CaseName());

TEST(CreateContainerTest, NamesThatDifferInCaseAreTwoContainers) {
  FreshTokenStore store;
  ASSERT_EQ(Init(nullptr), 1);
  EXPECT_EQ(CreateContainer(u"Container"), 1);
  EXPECT_EQ(CreateContainer(u"container"), 1);
  TokenView token;
  EXPECT_EQ(token.Objects(CKO_PRIVATE_KEY).size(), 2u);
  EXPECT_EQ(token.Objects(CKO_PRIVATE_KEY, "Container").size(), 1u);
  EXPECT_EQ(token.Objects(CKO_PRIVATE_KEY, "container").size(), 1u);
}

TEST(CreateContainerTest, TwoPrivateKeysUnderTheNameAreInvalidTokenContent) {
  FreshTokenStore store;
  ASSERT_EQ(Init(nullptr), 1);
  {
    TokenView token;
    token.GenerateKeyPair("twice");
    token.GenerateKeyPair("twice");
  }
  std::size_t entries = RegistryEntryCount();
  LogCapture log(store.Directory());
  EXPECT_EQ(CreateContainer(u"twice"), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_TOKEN_CONTENT_INVALID);
  EXPECT_EQ(RegistryEntryCount(), entries);
  log.ExpectMessages({ErrorLine("8000024", "Некорректное содержимое токена.")});
  TokenView token;
  EXPECT_EQ(token.Objects(CKO_PRIVATE_KEY, "twice").size(), 2u);
}

// A key generation that the fault proxy answers as the fault says (ZTFAULT_FAIL): the
// creation fails with the code and its log line, leaves no key, destroys nothing, and
// succeeds once the fault is gone.
void ExpectFailedGenerationLeavesNothing(const char* fault, const std::string& name, uint32_t code,
                                         const std::string& line) {
  FreshTokenStore store;
  UseFaultProxy();
  setenv("ZTFAULT_FAIL", fault, 1);
  ASSERT_EQ(Init(nullptr), 1);
  const std::u16string name16(name.begin(), name.end());
  std::size_t entries = RegistryEntryCount();
  {
    LogCapture log(store.Directory());
    EXPECT_EQ(CreateContainer(name16.c_str()), 0);
    EXPECT_EQ(GetErrorCode(), code);
    EXPECT_EQ(RegistryEntryCount(), entries);
    EXPECT_EQ(ProxyCalls("C_DestroyObject"), 0u);
    log.ExpectMessages({line});
  }
  {
    TokenView token;
    EXPECT_TRUE(token.Objects(CKO_PRIVATE_KEY).empty());
    EXPECT_TRUE(token.Objects(CKO_PUBLIC_KEY).empty());
  }
  unsetenv("ZTFAULT_FAIL");
  EXPECT_EQ(CreateContainer(name16.c_str()), 1);
  EXPECT_EQ(GetErrorCode(), 0u);
  TokenView token;
  EXPECT_EQ(token.Objects(CKO_PRIVATE_KEY, name).size(), 1u);
}

TEST(CreateContainerTest, FailedKeyGenerationLeavesNothingOnTheToken) {
  ExpectFailedGenerationLeavesNothing("C_GenerateKeyPair:1:0x5", "broken", CKR_GENERAL_ERROR,
                                      ErrorLine("5", "Критическая ошибка, связанная с аппаратным обеспечением"));
}

// A module that answers CKR_OK without making anything (no handles written): the
// container does not exist, so the creation must not report success.
TEST(CreateContainerTest, ASuccessWithoutKeyHandlesIsAFailureOfTheModule) {
  ExpectFailedGenerationLeavesNothing("C_GenerateKeyPair:1:0", "hollow", CKR_FUNCTION_FAILED,
                                      ErrorLine("6", "При выполнении функции возник сбой"));
}

TEST(CreateContainerTest, APairTheModuleMadeBeforeFailingIsDestroyed) {
  FreshTokenStore store;
  UseFaultProxy();
  ASSERT_EQ(Init(nullptr), 1);
  std::size_t entries = RegistryEntryCount();
  setenv("ZTFAULT_FAIL_AFTER", "C_GenerateKeyPair:1:0x5", 1);
  {
    LogCapture log(store.Directory());
    EXPECT_EQ(CreateContainer(u"made"), 0);
    EXPECT_EQ(GetErrorCode(), CKR_GENERAL_ERROR);
    EXPECT_EQ(RegistryEntryCount(), entries);
    EXPECT_EQ(ProxyCalls("C_DestroyObject"), 2u);
    log.ExpectMessages({ErrorLine("5", "Критическая ошибка, связанная с аппаратным обеспечением")});
  }
  unsetenv("ZTFAULT_FAIL_AFTER");
  TokenView token;
  EXPECT_TRUE(token.Objects(CKO_PRIVATE_KEY, "made").empty());
  EXPECT_TRUE(token.Objects(CKO_PUBLIC_KEY, "made").empty());
}

TEST(CreateContainerTest, ARefusedDestructionEndsTheRollbackWithItsCodeLogged) {
  FreshTokenStore store;
  UseFaultProxy();
  ASSERT_EQ(Init(nullptr), 1);
  std::size_t entries = RegistryEntryCount();
  setenv("ZTFAULT_FAIL_AFTER", "C_GenerateKeyPair:1:0x5", 1);
  setenv("ZTFAULT_FAIL", "C_DestroyObject:1:0x30", 1);
  {
    LogCapture log(store.Directory());
    EXPECT_EQ(CreateContainer(u"kept"), 0);
    EXPECT_EQ(GetErrorCode(), CKR_DEVICE_ERROR);
    EXPECT_EQ(RegistryEntryCount(), entries);
    EXPECT_EQ(ProxyCalls("C_DestroyObject"), 1u);  // the private key is not tried after the refusal
    log.ExpectMessages({ErrorLine("5", "Критическая ошибка, связанная с аппаратным обеспечением"),
                        ErrorLine("30", "Ошибка при обращении к устройству или слоту")});
  }
  unsetenv("ZTFAULT_FAIL_AFTER");
  unsetenv("ZTFAULT_FAIL");
  TokenView token;
  EXPECT_EQ(token.Objects(CKO_PRIVATE_KEY, "kept").size(), 1u);
  EXPECT_EQ(token.Objects(CKO_PUBLIC_KEY, "kept").size(), 1u);
}

TEST(CreateContainerTest, TheRollbackDestroysThePublicKeyFirst) {
  FreshTokenStore store;
  UseFaultProxy();
  ASSERT_EQ(Init(nullptr), 1);
  setenv("ZTFAULT_FAIL_AFTER", "C_GenerateKeyPair:1:0x5", 1);
  setenv("ZTFAULT_FAIL", "C_DestroyObject:2:0x30", 1);
  EXPECT_EQ(CreateContainer(u"order"), 0);
  EXPECT_EQ(GetErrorCode(), CKR_DEVICE_ERROR);
  unsetenv("ZTFAULT_FAIL_AFTER");
  unsetenv("ZTFAULT_FAIL");
  TokenView token;
  EXPECT_TRUE(token.Objects(CKO_PUBLIC_KEY, "order").empty());
  EXPECT_EQ(token.Objects(CKO_PRIVATE_KEY, "order").size(), 1u);
}

TEST(CreateContainerTest, AFailingSearchStopsTheCreationInsteadOfMakingASecondPair) {
  FreshTokenStore store;
  UseFaultProxy();
  ASSERT_EQ(Init(nullptr), 1);
  ASSERT_EQ(CreateContainer(u"pair"), 1);
  std::size_t entries = RegistryEntryCount();
  setenv("ZTFAULT_FAIL", "C_FindObjects:1+:0x30", 1);
  {
    LogCapture log(store.Directory());
    EXPECT_EQ(CreateContainer(u"pair"), 0);
    EXPECT_EQ(GetErrorCode(), CKR_DEVICE_ERROR);
    EXPECT_EQ(RegistryEntryCount(), entries);
    log.ExpectMessages({ErrorLine("30", "Ошибка при обращении к устройству или слоту")});
  }
  unsetenv("ZTFAULT_FAIL");
  TokenView token;
  EXPECT_EQ(token.Objects(CKO_PRIVATE_KEY, "pair").size(), 1u);
  EXPECT_EQ(token.Objects(CKO_PUBLIC_KEY, "pair").size(), 1u);
}

// A hostile module's search: a count past the one handle asked for, or a search that
// never ends (one more object on every call). The creation stops with a clear code and
// makes nothing; without the checks the first wrote past the handle and the second ran
// until memory ran out.
struct HostileSearchCase {
  const char* name;
  const char* findCount;
  std::string reason;
};

class HostileSearchTest : public testing::TestWithParam<HostileSearchCase> {};

TEST_P(HostileSearchTest, StopsTheCreationWithInvalidTokenContent) {
  FreshTokenStore store;
  PutProxyInFront();  // without a counts file, which every one of the many calls would rewrite
  ASSERT_EQ(Init(nullptr), 1);
  std::size_t entries = RegistryEntryCount();
  setenv("ZTFAULT_FIND_COUNT", GetParam().findCount, 1);
  {
    LogCapture log(store.Directory());
    EXPECT_EQ(CreateContainer(u"endless"), 0);
    EXPECT_EQ(GetErrorCode(), LIBR_TOKEN_CONTENT_INVALID);
    EXPECT_EQ(RegistryEntryCount(), entries);
    log.ExpectMessages({GetParam().reason, ErrorLine("8000024", "Некорректное содержимое токена.")});
  }
  unsetenv("ZTFAULT_FIND_COUNT");
  TokenView token;
  EXPECT_TRUE(token.Objects(CKO_PRIVATE_KEY, "endless").empty());
  EXPECT_EQ(CreateContainer(u"endless"), 1);  // the session and the search are usable again
}

INSTANTIATE_TEST_SUITE_P(
    Counts, HostileSearchTest,
    testing::Values(HostileSearchCase{"MoreThanAskedFor", "2", "C_FindObjects answered 2 objects where 1 was asked for\r\n"},
                    HostileSearchCase{"NeverEnding", "1", "The search was stopped after 100000 objects\r\n"}),
    CaseName());

struct RefusedCase {
  const char* name;
  bool initialised;
  const char16_t* containerName;
  uint32_t code;
  std::string line;
};

class CreateContainerRefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(CreateContainerRefusedTest, FailsWithoutTouchingTheToken) {
  FreshTokenStore store;
  UseFaultProxy();
  if (GetParam().initialised) {
    ASSERT_EQ(Init(nullptr), 1);
  }
  std::size_t entries = RegistryEntryCount();
  LogCapture log(store.Directory());
  EXPECT_EQ(CreateContainer(GetParam().containerName), 0);
  EXPECT_EQ(GetErrorCode(), GetParam().code);
  EXPECT_EQ(RegistryEntryCount(), entries);
  if (GetParam().initialised) {
    EXPECT_EQ(ProxyCalls("C_Login"), 0u);
  }
  log.ExpectMessages({GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(Calls, CreateContainerRefusedTest,
                         testing::Values(RefusedCase{"BeforeInit", false, u"c", LIBR_NOT_INITIALIZED,
                                                     kNotInitialisedLine},
                                         RefusedCase{"NullName", true, nullptr, LIBR_ARGUMENTS_BAD,
                                                     ErrorLine("8000010", "Некорректные аргументы функции.")}),
                         CaseName());

TEST(CreateContainerTest, Pkcs11ToolListsBothKeysUnderTheName) {
  // NOLINTNEXTLINE(cert-env33-c): a fixed command line of the test's own
  if (system("command -v pkcs11-tool >/dev/null 2>&1") != 0) GTEST_SKIP() << "pkcs11-tool is not installed";
  FreshTokenStore store;
  ASSERT_EQ(Init(nullptr), 1);
  ASSERT_EQ(CreateContainer(u"tool"), 1);
  std::vector<TokenObject> keys;
  {
    TokenView token;
    keys = token.Objects(CKO_PRIVATE_KEY);
    for (const TokenObject& key : token.Objects(CKO_PUBLIC_KEY)) keys.push_back(key);
  }
  ASSERT_EQ(keys.size(), 2u);
  std::string command = OutsideProgramPrefix() + "pkcs11-tool --module '" + SoftTokenPath() + "' -O --login --pin " +
                        kDefaultUserPin + " 2>&1";
  FILE* tool = popen(command.c_str(), "r");  // NOLINT(cert-env33-c): the test's own command line on its own paths
  ASSERT_NE(tool, nullptr);
  std::string listing;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, tool) != nullptr) listing += buffer;
  ASSERT_EQ(pclose(tool), 0) << listing;
  EXPECT_NE(listing.find("Private Key Object"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Public Key Object"), std::string::npos) << listing;
  for (const TokenObject& key : keys) EXPECT_NE(listing.find(key.label), std::string::npos) << listing;
  // "tool" in hexadecimal, the CKA_ID of both keys.
  std::size_t first = listing.find("ID:         746f6f6c");
  ASSERT_NE(first, std::string::npos) << listing;
  EXPECT_NE(listing.find("ID:         746f6f6c", first + 1), std::string::npos) << listing;
}

}  // namespace
}  // namespace zt::test

namespace zt::test {
namespace {

TEST(CreateContainerTest, AnEmptyNameIsRefusedBeforeAnyKeyIsMade) {
  FreshTokenStore store;
  UseFaultProxy();
  ASSERT_EQ(Init(nullptr), 1);
  std::size_t entries = RegistryEntryCount();
  LogCapture log(store.Directory());
  EXPECT_EQ(CreateContainer(u""), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_ARGUMENTS_BAD);
  EXPECT_EQ(RegistryEntryCount(), entries);
  EXPECT_EQ(ProxyCalls("C_GenerateKeyPair"), 0u);
  log.ExpectMessages({ErrorLine("8000010", "Некорректные аргументы функции.")});
}

// The write comes last: without an output path the new key pair is made, the write fails
// and the rollback removes the pair again; the request for a container that is not there
// fails at its lookup.
TEST(CreateContainerTest, ARequestWithoutAnOutputPathFailsAtTheWriteAndRemovesItsKeys) {
  FreshTokenStore store;
  UseFaultProxy();
  ASSERT_EQ(Init(nullptr), 1);
  std::size_t entries = RegistryEntryCount();
  ZtCertRequest request{};
  request.kind = ZT_REQUEST_PERSON;
  request.containerName = u"unwritten";
  request.commonName = u"Иванов Иван";
  request.country = u"RU";
  EXPECT_EQ(CreateCertificateRequest(&request, nullptr), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_FILE_ERROR);
  EXPECT_EQ(CreateRequest(&request, nullptr), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_CONTAINER_NOT_FOUND);
  EXPECT_EQ(RegistryEntryCount(), entries);
  // A strict module refuses the first templates and takes the standard ones: one pair made.
  EXPECT_GE(ProxyCalls("C_GenerateKeyPair"), 1u);
  EXPECT_EQ(ProxyCalls("C_DestroyObject"), 2u);
}

}  // namespace
}  // namespace zt::test
