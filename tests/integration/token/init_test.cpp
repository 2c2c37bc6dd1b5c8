// Init against the software token: default and given PINs, missing tokens, a module that
// cannot be initialised or loaded, repeated Init, and failures while the host is built.
// After every failure the registry holds what it held before.
#include <gtest/gtest.h>

#include <cstdlib>

#include "api/process_state.h"
#include "fixtures/fresh_token_store.h"
#include "runtime/allocation_registry.h"
#include "token/token_module.h"
#include "token/zt_host.h"
#include "token_test_support.h"
#include "ztcore.h"

namespace zt::test {
namespace {

using test::PrintTo;  // NOLINT(misc-unused-using-decls): GoogleTest finds it by argument lookup for the cases below

struct NullPinCase {
  const char* name;
  const char* tokenUserPin;
  const char* defaultPinSetting;  // ZTCORE_DEFAULT_USER_PIN, or null
  uint32_t expectedCode;          // of the first token export
};

class InitNullPinTest : public testing::TestWithParam<NullPinCase> {};

TEST_P(InitNullPinTest, LogsInWithTheDefaultUserPinSetting) {
  FreshTokenStore store(true, GetParam().tokenUserPin);
  if (GetParam().defaultPinSetting != nullptr) setenv("ZTCORE_DEFAULT_USER_PIN", GetParam().defaultPinSetting, 1);
  LogCapture log(store.Directory());
  ASSERT_EQ(Init(nullptr), 1);
  EXPECT_EQ(CreateContainer(u"first"), GetParam().expectedCode == 0 ? 1 : 0);
  EXPECT_EQ(GetErrorCode(), GetParam().expectedCode);
  log.ExpectMessages(GetParam().expectedCode == 0 ? std::vector<std::string>{}
                                                  : std::vector<std::string>{kPinIncorrectLine});
}

INSTANTIATE_TEST_SUITE_P(Settings, InitNullPinTest,
                         testing::Values(NullPinCase{"BuiltInDefault", kDefaultUserPin, nullptr, 0},
                                         NullPinCase{"EnvironmentDefault", "1122334455", "1122334455", 0},
                                         NullPinCase{"DefaultDoesNotMatch", "1122334455", nullptr, CKR_PIN_INCORRECT}),
                         CaseName());

TEST(InitTest, WrongPinSucceedsAndEveryExportTriesToLogInAgain) {
  FreshTokenStore store;
  UseFaultProxy();
  LogCapture log(store.Directory());
  ASSERT_EQ(Init(u"0000000000"), 1);
  EXPECT_EQ(ProxyCalls("C_Login"), 0u);
  std::size_t entries = RegistryEntryCount();
  for (unsigned long attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_EQ(CreateContainer(u"c"), 0);
    EXPECT_EQ(GetErrorCode(), CKR_PIN_INCORRECT);
    EXPECT_EQ(ProxyCalls("C_Login"), attempt);
    EXPECT_EQ(RegistryEntryCount(), entries);
  }
  EXPECT_EQ(ProxyCalls("C_GenerateKeyPair"), 0u);
  log.ExpectMessages({kPinIncorrectLine, kPinIncorrectLine});
}

struct NoTokenCase {
  const char* name;
  bool initialiseToken;
  const char* noSlotsSetting;  // ZTFAULT_NO_SLOTS through the proxy, or null
};

class InitNoTokenTest : public testing::TestWithParam<NoTokenCase> {};

TEST_P(InitNoTokenTest, FailsWithTokenNotDetectedAndTokenExportsFindNoLibrary) {
  FreshTokenStore store(GetParam().initialiseToken);
  if (GetParam().noSlotsSetting != nullptr) {
    UseFaultProxy();
    setenv("ZTFAULT_NO_SLOTS", GetParam().noSlotsSetting, 1);
  }
  LogCapture log(store.Directory());
  std::size_t entries = RegistryEntryCount();
  EXPECT_EQ(Init(nullptr), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_TOKEN_NOT_DETECTED);
  EXPECT_EQ(Host(), nullptr);
  EXPECT_EQ(RegistryEntryCount(), entries);
  EXPECT_EQ(CreateContainer(u"c"), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_NOT_INITIALIZED);
  EXPECT_EQ(RegistryEntryCount(), entries);
  log.ExpectMessages({kTokenNotDetectedLine, kNotInitialisedLine});
}

INSTANTIATE_TEST_SUITE_P(Stores, InitNoTokenTest,
                         testing::Values(NoTokenCase{"OnlyTheFreeSlot", false, nullptr},
                                         NoTokenCase{"TokenGoneInTheSecondPass", true, "2"}),
                         CaseName());

struct ModuleFailureCase {
  const char* name;
  const char* moduleSetting;  // ZTCORE_MODULE; null: the fault proxy
  const char* faultSetting;   // ZTFAULT_FAIL with the proxy
};

class InitModuleFailureTest : public testing::TestWithParam<ModuleFailureCase> {};

TEST_P(InitModuleFailureTest, FailsAsNotInitialisedAndTheNextInitTriesAgain) {
  FreshTokenStore store;
  if (GetParam().moduleSetting != nullptr) {
    setenv("ZTCORE_MODULE", GetParam().moduleSetting, 1);
  } else {
    UseFaultProxy();
    setenv("ZTFAULT_FAIL", GetParam().faultSetting, 1);
  }
  {
    LogCapture log(store.Directory());
    std::size_t entries = RegistryEntryCount();
    EXPECT_EQ(Init(nullptr), 0);
    EXPECT_EQ(GetErrorCode(), LIBR_NOT_INITIALIZED);
    EXPECT_EQ(RegistryEntryCount(), entries);
    EXPECT_EQ(CreateContainer(u"c"), 0);
    EXPECT_EQ(GetErrorCode(), LIBR_NOT_INITIALIZED);
    log.ExpectMessages({kNotInitialisedLine, kNotInitialisedLine});
  }
  if (GetParam().moduleSetting != nullptr) {
    setenv("ZTCORE_MODULE", SoftTokenPath().c_str(), 1);
  } else {
    unsetenv("ZTFAULT_FAIL");
  }
  EXPECT_EQ(Init(nullptr), 1);
  EXPECT_EQ(GetErrorCode(), 0u);
  if (GetParam().moduleSetting == nullptr) {
    EXPECT_EQ(ProxyCalls("C_Initialize"), 2u);
  }
  EXPECT_EQ(CreateContainer(u"c"), 1);
}

INSTANTIATE_TEST_SUITE_P(Modules, InitModuleFailureTest,
                         testing::Values(ModuleFailureCase{"InitializeRefused", nullptr, "C_Initialize:1:0x5"},
                                         ModuleFailureCase{"ModuleMissing", "/nonexistent/libztpkcs11.so", nullptr},
                                         ModuleFailureCase{"NotAPkcs11Module", "libc.so.6", nullptr},
                                         ModuleFailureCase{"TableWithoutTheFunctions", ZT_INTERFACE_MODULE_PATH,
                                                           nullptr}),
                         CaseName());

// As many modules do (p11-kit-proxy.so among them), the proxy built this way exports only
// C_GetFunctionList: the library takes every function from its table, and a container is
// made and found through it. The request exports and the whole job through such a module
// have their own tests (library_builder_test, whole_job_through_modules_test).
TEST(InitTest, AModuleThatExportsOnlyItsFunctionTableIsBoundFromTheTable) {
  FreshTokenStore store;
  PutProxyInFront(ListOnlyProxyPath());
  ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
  EXPECT_EQ(CreateContainer(u"c"), 1) << std::hex << GetErrorCode();
  EXPECT_EQ(CreateContainer(u"c"), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_CONTAINER_EXISTS);
  unsetenv("ZTFAULT_MODULE");
  unsetenv("ZTCORE_MODULE");
}

TEST(InitTest, SecondInitKeepsTheModuleAndReplacesTheSessions) {
  FreshTokenStore store;
  UseFaultProxy();
  ASSERT_EQ(Init(nullptr), 1);
  std::size_t entries = RegistryEntryCount();
  ASSERT_EQ(Init(nullptr), 1);
  EXPECT_NE(Host(), nullptr);
  EXPECT_EQ(ProxyCalls("C_Initialize"), 1u);
  EXPECT_EQ(ProxyCalls("C_OpenSession"), 2u);
  EXPECT_EQ(ProxyCalls("C_CloseSession"), 1u);
  EXPECT_EQ(RegistryEntryCount(), entries);
  EXPECT_EQ(CreateContainer(u"c"), 1);
}

// The private keys under the name on the token of the slot, seen through a session of the
// test's own on the module libztcore has bound.
std::size_t PrivateKeysOnSlot(CK_SLOT_ID slot, const std::string& name) {
  const ZtModuleFunctions& module = Module();
  CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
  EXPECT_EQ(module.C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_OK);
  std::string pin = kDefaultUserPin;
  EXPECT_EQ(module.C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size()), CKR_OK);
  CK_OBJECT_CLASS privateKey = CKO_PRIVATE_KEY;
  std::string id = name;
  CK_ATTRIBUTE search[] = {{CKA_CLASS, &privateKey, sizeof privateKey}, {CKA_ID, id.data(), id.size()}};
  EXPECT_EQ(module.C_FindObjectsInit(session, search, 2), CKR_OK);
  std::size_t found = 0;
  CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
  CK_ULONG count = 0;
  while (module.C_FindObjects(session, &handle, 1, &count) == CKR_OK && count == 1) ++found;
  module.C_FindObjectsFinal(session);
  module.C_CloseSession(session);  // the login of libztcore's own session stays as it was
  return found;
}

TEST(InitTest, TwoTokensGetASessionEachAndTheExportsUseTheFirst) {
  FreshTokenStore store;
  store.AddToken("second token");
  ASSERT_EQ(Init(nullptr), 1);
  ASSERT_EQ(Host()->GetSlots().size(), 2u);
  const CK_SLOT_ID first = Host()->GetSlots()[0]->SlotId();
  const CK_SLOT_ID second = Host()->GetSlots()[1]->SlotId();
  EXPECT_NE(Host()->GetSlots()[1]->GetToken().GetSession().Handle(), CK_INVALID_HANDLE);
  ASSERT_EQ(CreateContainer(u"where"), 1);
  EXPECT_EQ(PrivateKeysOnSlot(first, "where"), 1u);
  EXPECT_EQ(PrivateKeysOnSlot(second, "where"), 0u);
}

TEST(InitTest, FailedSecondInitLeavesNoHostUntilAnInitSucceeds) {
  FreshTokenStore store;
  UseFaultProxy();
  std::size_t entriesWithoutHost = RegistryEntryCount();
  ASSERT_EQ(Init(nullptr), 1);
  setenv("ZTFAULT_NO_SLOTS", "3", 1);  // the first pass of the second Init
  LogCapture log(store.Directory());
  EXPECT_EQ(Init(nullptr), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_TOKEN_NOT_DETECTED);
  EXPECT_EQ(Host(), nullptr);
  EXPECT_EQ(RegistryEntryCount(), entriesWithoutHost);
  EXPECT_EQ(ProxyCalls("C_CloseSession"), 1u);
  EXPECT_EQ(CreateContainer(u"c"), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_NOT_INITIALIZED);
  log.ExpectMessages({kTokenNotDetectedLine, kNotInitialisedLine});
  unsetenv("ZTFAULT_NO_SLOTS");
  EXPECT_EQ(Init(nullptr), 1);
  EXPECT_EQ(CreateContainer(u"c"), 1);
}

struct HostFailureCase {
  const char* name;
  const char* faultSetting;
  uint32_t code;
  const char* hexCode;
  const char* description;
};

class InitHostFailureTest : public testing::TestWithParam<HostFailureCase> {};

TEST_P(InitHostFailureTest, FailsWithTheModulesCodeAndReleasesWhatWasBuilt) {
  FreshTokenStore store;
  UseFaultProxy();
  setenv("ZTFAULT_FAIL", GetParam().faultSetting, 1);
  LogCapture log(store.Directory());
  std::size_t entries = RegistryEntryCount();
  EXPECT_EQ(Init(u"4170352968"), 0);
  EXPECT_EQ(GetErrorCode(), GetParam().code);
  EXPECT_EQ(Host(), nullptr);
  EXPECT_EQ(RegistryEntryCount(), entries);
  log.ExpectMessages({ErrorLine(GetParam().hexCode, GetParam().description)});
}

INSTANTIATE_TEST_SUITE_P(
    ModuleCalls, InitHostFailureTest,
    testing::Values(HostFailureCase{"GetInfo", "C_GetInfo:1:0x6", 0x6, "6", "При выполнении функции возник сбой"},
                    HostFailureCase{"SlotListSecondPass", "C_GetSlotList:2:0x150", 0x150, "150",
                                    "Размер заданного буфера является недостаточным для сохранения результатов "
                                    "функции"},
                    HostFailureCase{"GetSlotInfo", "C_GetSlotInfo:1:0x3", 0x3, "3", "Неправильный идентификатор слота"},
                    HostFailureCase{"GetTokenInfo", "C_GetTokenInfo:1+:0xe0", 0xe0, "e0",
                                    "В момент выполнения функции устройство было отключено"},
                    HostFailureCase{"OpenSession", "C_OpenSession:1:0xb1", 0xb1, "b1",
                                    "Достигнуто предельное количество открытых сеансов для данного устройства"}),
    CaseName());

}  // namespace
}  // namespace zt::test
