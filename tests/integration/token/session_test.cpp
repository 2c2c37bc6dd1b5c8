// ZtSession on the software token: what needs a login, the search, the container value
// reads and their failures, and the labels under which failures are recorded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "api/process_state.h"
#include "fixtures/fresh_token_store.h"
#include "fixtures/pkcs11_module.h"
#include "runtime/allocation_registry.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"
#include "token/container_operations.h"
#include "token_test_support.h"
#include "ztcore.h"

namespace zt::test {
namespace {

using test::PrintTo;  // NOLINT(misc-unused-using-decls): GoogleTest finds it by argument lookup for the cases below

ZtSession& FirstSession() { return Host()->GetSlots().front()->GetToken().GetSession(); }

// Runs the operation, which must fail with the code under the label; the record is released.
void ExpectFailure(const std::function<void()>& operation, uint32_t code, const std::string& label) {
  try {
    operation();
    ADD_FAILURE() << "no failure";
  } catch (ZtException* record) {
    EXPECT_EQ(record->code, code);
    EXPECT_EQ(LastErrorCode(), code);
    std::optional<std::string> tag = RegistryTagOf(record);
    ASSERT_TRUE(tag.has_value());
    EXPECT_EQ(tag->rfind("mem#" + label + "#", 0), 0u) << *tag;
    DeleteException(record);
  }
}

struct LoginNeededCase {
  const char* name;
  std::function<void(ZtSession&)> operation;
  const char* moduleFunction;
  const char* label;
};

class SessionLoginNeededTest : public testing::TestWithParam<LoginNeededCase> {};

TEST_P(SessionLoginNeededTest, FailsWithUserTypeInvalidAndCallsNoModuleFunction) {
  FreshTokenStore store;
  UseFaultProxy();
  ASSERT_EQ(Init(nullptr), 1);
  std::size_t entries = RegistryEntryCount();
  ExpectFailure([] { GetParam().operation(FirstSession()); }, CKR_USER_TYPE_INVALID, GetParam().label);
  EXPECT_EQ(ProxyCalls(GetParam().moduleFunction), 0u);
  EXPECT_EQ(RegistryEntryCount(), entries);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, SessionLoginNeededTest,
    testing::Values(LoginNeededCase{"CreateObject",
                                    [](ZtSession& session) {
                                      CK_OBJECT_CLASS dataClass = CKO_DATA;
                                      CK_ATTRIBUTE data[] = {{CKA_CLASS, &dataClass, sizeof dataClass}};
                                      session.CreateObject(data, 1);
                                    },
                                    "C_CreateObject", "ZtSession::CreateObject_CK_ATTRIBUTE_PTR_CK_ULONG_ZtException"},
                    LoginNeededCase{
                        "GenerateKeys",
                        [](ZtSession& session) {
                          CK_OBJECT_HANDLE publicKey = 0;
                          CK_OBJECT_HANDLE privateKey = 0;
                          GenerateKeys(session, "k", "k", nullptr, nullptr, &publicKey, &privateKey);
                        },
                        "C_GenerateKeyPair",
                        "ZtSession::GenerateKeys_CHAR*_CHAR*_CHAR*_CHAR*_CK_OBJECT_HANDLE*_CK_OBJECT_HANDLE*_"
                        "ZtException"},
                    LoginNeededCase{"FindContainerObject",
                                    [](ZtSession& session) { FindContainerObject(session, CKO_PRIVATE_KEY, "k"); },
                                    "C_FindObjectsInit", "ZtSession::FindContainerObject_ULONG_CHAR*_ZtException"}),
    CaseName());

TEST(SessionTest, LogsInOnceAndSearchesOneHandleAtATime) {
  FreshTokenStore store;
  UseFaultProxy();
  ASSERT_EQ(Init(nullptr), 1);
  ASSERT_EQ(CreateContainer(u"c"), 1);
  ZtSession& session = FirstSession();
  session.SetMode(CKU_USER);
  session.SetMode(CKU_USER);
  EXPECT_EQ(ProxyCalls("C_Login"), 2u);  // one for CreateContainer, one here

  std::size_t entries = RegistryEntryCount();
  unsigned long searches = ProxyCalls("C_FindObjects");
  EXPECT_EQ(session.FindObjects(nullptr, 0)->size(), 2u);
  EXPECT_EQ(ProxyCalls("C_FindObjects") - searches, 3u);
  searches = ProxyCalls("C_FindObjects");
  EXPECT_EQ(FindContainerObject(session, CKO_CERTIFICATE, "c"), CK_INVALID_HANDLE);
  EXPECT_EQ(ProxyCalls("C_FindObjects") - searches, 1u);
  EXPECT_NE(FindContainerObject(session, CKO_PRIVATE_KEY, "c"), CK_INVALID_HANDLE);
  EXPECT_EQ(RegistryEntryCount(), entries);
  EXPECT_EQ(ProxyCalls("C_FindObjectsInit"), ProxyCalls("C_FindObjectsFinal"));
  session.LogOut();
  session.LogOut();
  EXPECT_EQ(session.LoginMode(), -1);
  EXPECT_EQ(ProxyCalls("C_Logout"), 2u);
}

TEST(SessionTest, ReadsThePublicKeyAndStoresAndReadsACertificate) {
  FreshTokenStore store;
  ASSERT_EQ(Init(nullptr), 1);
  ASSERT_EQ(CreateContainer(u"c"), 1);
  ZtSession& session = FirstSession();
  session.SetMode(CKU_USER);
  std::size_t entries = RegistryEntryCount();

  CK_ULONG length = 0;
  TrackedArray<uint8_t> publicKey(GetPublicKey(session, "c", length));
  EXPECT_EQ(RegistryTagOf(publicKey.get()).value_or("").rfind("mem#ZtSession::GetPublicKey_CHAR*_ULONG&_BYTE#", 0), 0u);
  std::string expectedKey;
  {
    TokenView token;
    expectedKey = token.Attribute(token.Objects(CKO_PUBLIC_KEY, "c").at(0).handle, CKA_VALUE);
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(publicKey.get()), length), expectedKey);
  EXPECT_EQ(length, 64u);
  publicKey.reset();

  ExpectFailure([&] { GetCertificate(session, "c", length); }, LIBR_CONTAINER_NOT_FOUND,
                "ZtSession::GetCertificate_CHAR*_ULONG&_ZtException");
  const uint8_t certificate[] = {0x30, 0x03, 0x02, 0x01, 0x07};
  EXPECT_NE(ImportCertificate(session, "c", "label", certificate, sizeof certificate), CK_INVALID_HANDLE);
  TrackedArray<uint8_t> read(GetCertificate(session, "c", length));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.get()), length),
            std::string(reinterpret_cast<const char*>(certificate), sizeof certificate));
  read.reset();
  EXPECT_EQ(RegistryEntryCount(), entries);
}

struct ReadFailureCase {
  const char* name;
  const char* settingName;
  const char* functionToFail;  // ZTFAULT_FAIL on the next call of it, when settingName is ZTFAULT_FAIL
  const char* settingValue;    // for other settings
  const char* containerName;
  uint32_t code;
  const char* label;
};

class PublicKeyReadFailureTest : public testing::TestWithParam<ReadFailureCase> {};

TEST_P(PublicKeyReadFailureTest, FailsWithItsCodeAndReleasesEverything) {
  const ReadFailureCase& c = GetParam();
  FreshTokenStore store;
  UseFaultProxy();
  ASSERT_EQ(Init(nullptr), 1);
  ASSERT_EQ(CreateContainer(u"c"), 1);
  ZtSession& session = FirstSession();
  session.SetMode(CKU_USER);
  if (c.functionToFail != nullptr) {
    std::string rule =
        std::string(c.functionToFail) + ":" + std::to_string(ProxyCalls(c.functionToFail) + 1) + ":" + c.settingValue;
    setenv(c.settingName, rule.c_str(), 1);
  } else if (c.settingName != nullptr) {
    setenv(c.settingName, c.settingValue, 1);
  }
  std::size_t entries = RegistryEntryCount();
  CK_ULONG length = 0;
  ExpectFailure([&] { GetPublicKey(session, c.containerName, length); }, c.code, c.label);
  EXPECT_EQ(RegistryEntryCount(), entries);
}

constexpr const char* kGetPublicKeyLabel = "ZtSession::GetPublicKey_CHAR*_ULONG&_ZtException";
constexpr const char* kFindObjectsLabel = "ZtSession::FindObjects_CK_ATTRIBUTE_PTR_CK_ULONG_ZtException";

INSTANTIATE_TEST_SUITE_P(
    Failures, PublicKeyReadFailureTest,
    testing::Values(
        ReadFailureCase{"NoSuchContainer", nullptr, nullptr, nullptr, "other", LIBR_CONTAINER_NOT_FOUND,
                        kGetPublicKeyLabel},
        ReadFailureCase{"SearchRefused", "ZTFAULT_FAIL", "C_FindObjectsInit", "0x90", "c", 0x90, kFindObjectsLabel},
        ReadFailureCase{"SearchEndRefused", "ZTFAULT_FAIL", "C_FindObjectsFinal", "0x6", "c", 0x6, kFindObjectsLabel},
        ReadFailureCase{"ValueRefused", "ZTFAULT_REFUSE_ATTRIBUTE", nullptr, "0x11:0x11", "c", 0x11,
                        "ZtSession::GetObjectAttribute_CK_OBJECT_HANDLE_CK_ATTRIBUTE_PTR_CK_ULONG_ZtException"}),
    CaseName());

TEST(TokenTreeTest, EveryObjectOfTheTreeIsRegisteredUnderItsLabel) {
  FreshTokenStore store;
  ASSERT_EQ(Init(nullptr), 1);
  ZtSlot& slot = *Host()->GetSlots().front();
  const struct {
    const void* object;
    const char* label;
  } tree[] = {{Host(), "LibInit_CheckHost"},
              {&slot, "ZtHost::ZtHost_ZtSlot"},
              {&slot.GetToken(), "ZtSlot::ZtSlot_CK_SLOT_ID_ZtToken"},
              {&slot.GetToken().GetSession(), "ZtToken::ZtToken_ULONG_CHAR*_CHAR*_ZtSession"}};
  for (const auto& node : tree) {
    std::string tag = RegistryTagOf(node.object).value_or("unregistered");
    EXPECT_EQ(tag.rfind(std::string("mem#") + node.label + "#", 0), 0u) << tag;
  }
}

TEST(TokenTreeTest, DumpsDescribeTheLibrarySlotAndToken) {
  FreshTokenStore store;
  ASSERT_EQ(Init(nullptr), 1);
  ZtSlot& slot = *Host()->GetSlots().front();
  testing::internal::CaptureStdout();
  Host()->Dump();
  slot.Dump();
  slot.GetToken().Dump();
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.rfind("\nLibrary information:\nPKCS#11 version: ", 0), 0u) << printed;
  EXPECT_NE(printed.find("\nSlot #" + std::to_string(slot.SlotId()) + ":\nManufacturer: "), std::string::npos);
  EXPECT_NE(printed.find("\nToken present\n\nToken:\nLabel: " + PaddedLabel(kTestTokenLabel) + "\n"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("\nUser PIN is set: Yes\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.substr(printed.size() - 1), "\n");
}

}  // namespace
}  // namespace zt::test
