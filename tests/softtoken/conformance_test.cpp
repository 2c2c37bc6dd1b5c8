// General rules of the standard as generic conformance suites check them: the function
// table, calls before C_Initialize, C_Initialize's argument checks, repeated
// initialisation, C_GetInfo, unsupported functions, and operations that end when they
// fail.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "every_call.h"
#include "softtoken_fixture.h"

namespace zt::test {
namespace {

TEST(SoftTokenConformance, FunctionTableIsCompleteAndMatchesTheExports) {
  FreshTokenStore store(false);
  Pkcs11Module module(SoftTokenPath());
  ASSERT_TRUE(module.Loaded());
  CK_FUNCTION_LIST* list = module.Functions();
  EXPECT_EQ(list->version.major, 2);
  EXPECT_EQ(list->version.minor, 40);
  EXPECT_EQ(EveryCall().size() + 2, 68u);  // the table has 68 functions
  // Every slot of the table is filled with the exported function of the same name.
  EXPECT_EQ(module.Symbol("C_Initialize"), reinterpret_cast<void*>(list->C_Initialize));
  EXPECT_EQ(module.Symbol("C_GetFunctionList"), reinterpret_cast<void*>(list->C_GetFunctionList));
  EXPECT_EQ(module.Symbol("C_Sign"), reinterpret_cast<void*>(list->C_Sign));
  EXPECT_EQ(module.Symbol("C_WaitForSlotEvent"), reinterpret_cast<void*>(list->C_WaitForSlotEvent));
  const auto* first = reinterpret_cast<void* const*>(&list->C_Initialize);
  const auto* end = reinterpret_cast<void* const*>(&list->C_WaitForSlotEvent) + 1;
  for (const auto* entry = first; entry != end; ++entry) EXPECT_NE(*entry, nullptr) << "entry " << (entry - first);
  std::set<std::string> names;
  for (const auto& [name, call] : EveryCall()) {
    names.insert(name);
    EXPECT_NE(module.Symbol(name), nullptr) << name;
  }
  EXPECT_EQ(names.size(), EveryCall().size());
  EXPECT_NE(module.Symbol("createCSR"), nullptr);
  EXPECT_NE(module.Symbol("freeBuffer"), nullptr);
}

TEST(SoftTokenConformance, EveryCallBeforeInitializeAndAfterFinalizeIsRefused) {
  FreshTokenStore store;
  Pkcs11Module module(SoftTokenPath());
  ASSERT_TRUE(module.Loaded());
  for (const auto& [name, call] : EveryCall())
    EXPECT_EQ(call(module.Functions()), CKR_CRYPTOKI_NOT_INITIALIZED) << name;
  ASSERT_EQ(module->C_Initialize(nullptr), CKR_OK);
  ASSERT_EQ(module->C_Finalize(nullptr), CKR_OK);
  for (const auto& [name, call] : EveryCall())
    EXPECT_EQ(call(module.Functions()), CKR_CRYPTOKI_NOT_INITIALIZED) << name;
}

// The library version is the project's (ZT_PROJECT_VERSION_*, from CMake's project()).
TEST(SoftTokenConformance, GetInfoDescribesTheModuleWithTheProjectVersion) {
  FreshTokenStore store(false);
  Pkcs11Module module(SoftTokenPath());
  ASSERT_TRUE(module.Loaded());
  ASSERT_EQ(module->C_Initialize(nullptr), CKR_OK);
  EXPECT_EQ(module->C_GetInfo(nullptr), CKR_ARGUMENTS_BAD);
  CK_INFO info{};
  std::memset(&info, 0x5a, sizeof info);
  ASSERT_EQ(module->C_GetInfo(&info), CKR_OK);
  EXPECT_EQ(int{info.libraryVersion.major}, ZT_PROJECT_VERSION_MAJOR);
  EXPECT_EQ(int{info.libraryVersion.minor}, ZT_PROJECT_VERSION_MINOR);
  EXPECT_EQ(int{info.cryptokiVersion.major}, 2);
  EXPECT_EQ(int{info.cryptokiVersion.minor}, 40);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.manufacturerID), sizeof info.manufacturerID),
            "ztcore                          ");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.libraryDescription), sizeof info.libraryDescription),
            "ztcore GOST software token      ");
  EXPECT_EQ(info.flags, 0u);
  EXPECT_EQ(module->C_Finalize(nullptr), CKR_OK);
}

CK_RV CreateMutexStub(CK_VOID_PTR_PTR) { return CKR_OK; }
CK_RV MutexStub(CK_VOID_PTR) { return CKR_OK; }

TEST(SoftTokenConformance, InitializeChecksItsArguments) {
  FreshTokenStore store(false);
  Pkcs11Module module(SoftTokenPath());
  ASSERT_TRUE(module.Loaded());
  int reservedTarget = 0;
  struct Case {
    const char* what;
    CK_C_INITIALIZE_ARGS args;
    CK_RV expected;
  };
  const Case cases[] = {
      {"no callbacks, no flags", {nullptr, nullptr, nullptr, nullptr, 0, nullptr}, CKR_OK},
      {"OS locking", {nullptr, nullptr, nullptr, nullptr, CKF_OS_LOCKING_OK, nullptr}, CKR_OK},
      {"reserved set", {nullptr, nullptr, nullptr, nullptr, 0, &reservedTarget}, CKR_ARGUMENTS_BAD},
      {"some callbacks", {CreateMutexStub, nullptr, MutexStub, nullptr, CKF_OS_LOCKING_OK, nullptr}, CKR_ARGUMENTS_BAD},
      {"callbacks only", {CreateMutexStub, MutexStub, MutexStub, MutexStub, 0, nullptr}, CKR_CANT_LOCK},
      {"callbacks and OS locking",
       {CreateMutexStub, MutexStub, MutexStub, MutexStub, CKF_OS_LOCKING_OK, nullptr},
       CKR_OK},
  };
  for (const Case& c : cases) {
    CK_C_INITIALIZE_ARGS args = c.args;
    EXPECT_EQ(module->C_Initialize(&args), c.expected) << c.what;
    if (c.expected == CKR_OK) {
      EXPECT_EQ(module->C_Initialize(nullptr), CKR_CRYPTOKI_ALREADY_INITIALIZED) << c.what;
      EXPECT_EQ(module->C_Finalize(&reservedTarget), CKR_ARGUMENTS_BAD) << c.what;
      EXPECT_EQ(module->C_Finalize(nullptr), CKR_OK) << c.what;
    }
  }
}

TEST(SoftTokenConformance, AnUnusableStoreFailsInitializeCleanly) {
  FreshTokenStore store(false);
  std::string notADirectory = store.File("plain-file");
  WriteFile(notADirectory, ToBytes("x"));
  const char* current = std::getenv("ZTPKCS11_STORE");  // FreshTokenStore's
  ASSERT_NE(current, nullptr);
  std::string good = current;
  setenv("ZTPKCS11_STORE", (notADirectory + "/store").c_str(), 1);
  Pkcs11Module module(SoftTokenPath());
  ASSERT_TRUE(module.Loaded());
  EXPECT_EQ(module->C_Initialize(nullptr), CKR_DEVICE_ERROR);
  CK_ULONG count = 0;
  EXPECT_EQ(module->C_GetSlotList(CK_FALSE, nullptr, &count), CKR_CRYPTOKI_NOT_INITIALIZED);
  setenv("ZTPKCS11_STORE", good.c_str(), 1);
  ASSERT_EQ(module->C_Initialize(nullptr), CKR_OK);
  EXPECT_EQ(module->C_GetSlotList(CK_FALSE, nullptr, &count), CKR_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(module->C_Finalize(nullptr), CKR_OK);
}

TEST(SoftTokenConformance, HundredsOfInitializeFinalizeCyclesWork) {
  FreshTokenStore store;
  Pkcs11Module module(SoftTokenPath());
  ASSERT_TRUE(module.Loaded());
  for (int cycle = 0; cycle < 300; ++cycle) {
    ASSERT_EQ(module->C_Initialize(nullptr), CKR_OK) << cycle;
    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(module->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_OK) << cycle;
    CK_BYTE random[8];
    ASSERT_EQ(module->C_GenerateRandom(session, random, sizeof random), CKR_OK) << cycle;
    ASSERT_EQ(module->C_Finalize(nullptr), CKR_OK) << cycle;
  }
}

class SoftTokenRules : public SoftTokenTest {};

TEST_F(SoftTokenRules, UnsupportedFunctionsSaySoOnceInitialised) {
  const std::set<std::string> supported = {"C_Finalize",
                                           "C_GetInfo",
                                           "C_GetSlotList",
                                           "C_GetSlotInfo",
                                           "C_GetTokenInfo",
                                           "C_GetMechanismList",
                                           "C_GetMechanismInfo",
                                           "C_InitToken",
                                           "C_InitPIN",
                                           "C_SetPIN",
                                           "C_OpenSession",
                                           "C_CloseSession",
                                           "C_CloseAllSessions",
                                           "C_GetSessionInfo",
                                           "C_Login",
                                           "C_Logout",
                                           "C_CreateObject",
                                           "C_CopyObject",
                                           "C_DestroyObject",
                                           "C_GetObjectSize",
                                           "C_GetAttributeValue",
                                           "C_SetAttributeValue",
                                           "C_FindObjectsInit",
                                           "C_FindObjects",
                                           "C_FindObjectsFinal",
                                           "C_DigestInit",
                                           "C_Digest",
                                           "C_DigestUpdate",
                                           "C_DigestFinal",
                                           "C_SignInit",
                                           "C_Sign",
                                           "C_SignUpdate",
                                           "C_SignFinal",
                                           "C_VerifyInit",
                                           "C_Verify",
                                           "C_VerifyUpdate",
                                           "C_VerifyFinal",
                                           "C_GenerateKeyPair",
                                           "C_SeedRandom",
                                           "C_GenerateRandom",
                                           "C_GetFunctionStatus",
                                           "C_CancelFunction"};
  for (const auto& [name, call] : EveryCall()) {
    if (!supported.contains(name)) {
      EXPECT_EQ(call(Fn()), CKR_FUNCTION_NOT_SUPPORTED) << name;
    }
  }
  EXPECT_EQ(Fn()->C_GetFunctionStatus(session_), CKR_FUNCTION_NOT_PARALLEL);
  EXPECT_EQ(Fn()->C_CancelFunction(session_), CKR_FUNCTION_NOT_PARALLEL);
  CK_BYTE seed[4] = {1, 2, 3, 4};
  EXPECT_EQ(Fn()->C_SeedRandom(session_, seed, sizeof seed), CKR_RANDOM_SEED_NOT_SUPPORTED);
}

TEST_F(SoftTokenRules, AFailedOperationIsOverAndALengthQueryIsNot) {
  ASSERT_EQ(Login(), CKR_OK);
  auto [pub, priv] = GenerateContainer("rules");
  CK_MECHANISM raw{CKM_GOSTR3410, nullptr, 0};
  CK_MECHANISM digest{CKM_GOSTR3411, nullptr, 0};
  CK_BYTE data[32] = {};
  CK_BYTE out[64];
  CK_BYTE zeroSignature[64] = {};
  CK_ULONG length = 0;
  struct Case {
    const char* what;
    std::function<CK_RV()> init;
    std::function<CK_RV()> step;
    CK_RV expected;
    bool stillActive;
  };
  auto signInit = [&, priv = priv] { return Fn()->C_SignInit(session_, &raw, priv); };
  auto verifyInit = [&, pub = pub] { return Fn()->C_VerifyInit(session_, &raw, pub); };
  auto digestInit = [&] { return Fn()->C_DigestInit(session_, &digest); };
  const Case cases[] = {
      {"sign: wrong digest size", signInit,
       [&] {
         length = 64;
         return Fn()->C_Sign(session_, data, 5, out, &length);
       },
       CKR_DATA_LEN_RANGE, false},
      {"sign: null length", signInit, [&] { return Fn()->C_Sign(session_, data, 32, out, nullptr); }, CKR_ARGUMENTS_BAD,
       false},
      {"sign: length query", signInit, [&] { return Fn()->C_Sign(session_, data, 32, nullptr, &length); }, CKR_OK,
       true},
      {"sign: short buffer", signInit,
       [&] {
         length = 10;
         return Fn()->C_Sign(session_, data, 32, out, &length);
       },
       CKR_BUFFER_TOO_SMALL, true},
      {"verify: bad signature", verifyInit, [&] { return Fn()->C_Verify(session_, data, 32, zeroSignature, 64); },
       CKR_SIGNATURE_INVALID, false},
      {"verify: short signature", verifyInit, [&] { return Fn()->C_Verify(session_, data, 32, out, 63); },
       CKR_SIGNATURE_LEN_RANGE, false},
      {"digest: null length", digestInit, [&] { return Fn()->C_Digest(session_, data, 32, out, nullptr); },
       CKR_ARGUMENTS_BAD, false},
      {"digest: length query", digestInit, [&] { return Fn()->C_Digest(session_, data, 32, nullptr, &length); }, CKR_OK,
       true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.init(), CKR_OK) << c.what;
    EXPECT_EQ(c.step(), c.expected) << c.what;
    EXPECT_EQ(c.init(), c.stillActive ? CKR_OPERATION_ACTIVE : CKR_OK) << c.what;
    // Complete the operation the second init started, so the next case starts clean.
    length = sizeof out;
    Fn()->C_Sign(session_, data, 32, out, &length);
    Fn()->C_Verify(session_, data, 32, out, 64);
    Fn()->C_Digest(session_, data, 32, out, &length);
  }
}

TEST_F(SoftTokenRules, ThreadsShareTheModuleSafely) {
  ASSERT_EQ(Login(), CKR_OK);
  auto [pub, priv] = GenerateContainer("threads");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t, pub = pub, priv = priv] {
      CK_SESSION_HANDLE session = 0;
      if (Fn()->C_OpenSession(slot_, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session) != CKR_OK) {
        ++failures;
        return;
      }
      for (int i = 0; i < 5; ++i) {
        Template data;
        data.Ulong(CKA_CLASS, CKO_DATA).Bool(CKA_TOKEN, i % 2 == 0).Text(CKA_LABEL, std::to_string(t));
        CK_OBJECT_HANDLE object = 0;
        CK_MECHANISM raw{CKM_GOSTR3410, nullptr, 0};
        CK_BYTE digest[32] = {static_cast<CK_BYTE>(t)};
        CK_BYTE signature[64];
        CK_ULONG length = sizeof signature;
        if (Fn()->C_CreateObject(session, data.data(), data.size(), &object) != CKR_OK ||
            Fn()->C_SignInit(session, &raw, priv) != CKR_OK ||
            Fn()->C_Sign(session, digest, 32, signature, &length) != CKR_OK ||
            Fn()->C_VerifyInit(session, &raw, pub) != CKR_OK ||
            Fn()->C_Verify(session, digest, 32, signature, length) != CKR_OK) {
          ++failures;
        }
      }
      Fn()->C_CloseSession(session);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Find(Template().Ulong(CKA_CLASS, CKO_DATA).Bool(CKA_TOKEN, true)).size(), 12u);
}

TEST_F(SoftTokenRules, MechanismTableAndInfo) {
  CK_ULONG count = 0;
  ASSERT_EQ(Fn()->C_GetMechanismList(slot_, nullptr, &count), CKR_OK);
  std::vector<CK_MECHANISM_TYPE> mechanisms(count);
  ASSERT_EQ(Fn()->C_GetMechanismList(slot_, mechanisms.data(), &count), CKR_OK);
  struct Expected {
    CK_MECHANISM_TYPE type;
    CK_ULONG keyBits;
    CK_FLAGS flags;
  };
  const Expected expected[] = {
      {CKM_GOSTR3410_KEY_PAIR_GEN, 256, CKF_GENERATE_KEY_PAIR},
      {CKM_GOSTR3410, 256, CKF_SIGN | CKF_VERIFY},
      {CKM_GOSTR3410_WITH_GOSTR3411, 256, CKF_SIGN | CKF_VERIFY},
      {CKM_GOSTR3411, 0, CKF_DIGEST},
      {CKM_GOSTR3410_512_KEY_PAIR_GEN, 512, CKF_GENERATE_KEY_PAIR},
      {CKM_GOSTR3410_512, 512, CKF_SIGN | CKF_VERIFY},
      {CKM_GOSTR3410_WITH_GOSTR3411_2012_256, 256, CKF_SIGN | CKF_VERIFY},
      {CKM_GOSTR3410_WITH_GOSTR3411_2012_512, 512, CKF_SIGN | CKF_VERIFY},
      {CKM_GOSTR3411_2012_256, 0, CKF_DIGEST},
      {CKM_GOSTR3411_2012_512, 0, CKF_DIGEST},
  };
  ASSERT_EQ(mechanisms.size(), std::size(expected));
  for (std::size_t i = 0; i < mechanisms.size(); ++i) {
    EXPECT_EQ(mechanisms[i], expected[i].type) << i;
    CK_MECHANISM_INFO info{};
    ASSERT_EQ(Fn()->C_GetMechanismInfo(slot_, expected[i].type, &info), CKR_OK);
    EXPECT_EQ(info.flags, expected[i].flags) << expected[i].type;
    EXPECT_EQ(info.ulMinKeySize, expected[i].keyBits) << expected[i].type;
    EXPECT_EQ(info.ulMaxKeySize, expected[i].keyBits) << expected[i].type;
  }
  CK_MECHANISM_INFO info{};
  EXPECT_EQ(Fn()->C_GetMechanismInfo(slot_, CKM_RSA_PKCS, &info), CKR_MECHANISM_INVALID);
  EXPECT_EQ(Fn()->C_GetMechanismInfo(12345, CKM_GOSTR3410, &info), CKR_SLOT_ID_INVALID);
}

}  // namespace
}  // namespace zt::test
