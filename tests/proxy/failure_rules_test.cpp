// ZTFAULT_FAIL (the Nth call, or the Nth and later calls, fail without being forwarded),
// ZTFAULT_FAIL_AFTER (the call is forwarded, then reported as failed) and ZTFAULT_NO_SLOTS
// (slot listings become empty from the Nth call on).

#include <cstdlib>
#include <ostream>
#include <vector>

#include "proxy_test_fixture.h"
#include "ztpkcs11_vendor.h"

namespace zt::test {
namespace {

struct FailureRuleCase {
  const char* name;
  const char* setting;
  std::vector<CK_RV> results;  // of four C_GetSlotInfo calls
};
void PrintTo(const FailureRuleCase& testCase, std::ostream* out) { *out << testCase.name; }

class ProxyFailureRuleTest : public ProxyTest, public ::testing::WithParamInterface<FailureRuleCase> {};

TEST_P(ProxyFailureRuleTest, FailsTheChosenCalls) {
  Initialise();
  const CK_SLOT_ID slot = FirstTokenSlot(backend_.ModulePath());
  setenv("ZTFAULT_FAIL", GetParam().setting, 1);
  proxy_.ResetCounts();
  std::vector<CK_RV> results;
  for (int call = 0; call < 4; ++call) {
    CK_SLOT_INFO info{};
    results.push_back(proxy_->C_GetSlotInfo(slot, &info));
  }
  EXPECT_EQ(results, GetParam().results);
  EXPECT_EQ(proxy_.CallCount("C_GetSlotInfo"), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ProxyFailureRuleTest,
    ::testing::Values(
        FailureRuleCase{"SecondCall", "C_GetSlotInfo:2:0x30", {CKR_OK, 0x30, CKR_OK, CKR_OK}},
        FailureRuleCase{"SecondAndLater", "C_GetSlotInfo:2+:0x30", {CKR_OK, 0x30, 0x30, 0x30}},
        FailureRuleCase{"DecimalValue", "C_GetSlotInfo:1:6", {6, CKR_OK, CKR_OK, CKR_OK}},
        FailureRuleCase{"HexValueUpperCase", "C_GetSlotInfo:4:0X80000001", {CKR_OK, CKR_OK, CKR_OK, 0x80000001}},
        FailureRuleCase{"OtherFunction", "C_GetTokenInfo:1+:0x30", {CKR_OK, CKR_OK, CKR_OK, CKR_OK}},
        FailureRuleCase{"SeveralRules", " C_GetSlotInfo:3:0x5 , C_GetSlotInfo:1:0x6", {6, CKR_OK, 5, CKR_OK}},
        FailureRuleCase{"FirstMatchingRuleWins", "C_GetSlotInfo:2+:0x5,C_GetSlotInfo:3:0x6", {CKR_OK, 5, 5, 5}},
        FailureRuleCase{
            "MalformedRulesIgnored",
            "C_GetSlotInfo:0:0x5,C_GetSlotInfo:x:1,C_GetSlotInfo:2,C_GetSlotInfo:1:0xZZ,C_GetSlotInfo:2:0x7",
            {CKR_OK, 7, CKR_OK, CKR_OK}},
        FailureRuleCase{"Empty", "", {CKR_OK, CKR_OK, CKR_OK, CKR_OK}}),
    CaseName());

TEST_F(ProxyTest, InjectedResultIsNotForwarded) {
  Initialise();
  const CK_SESSION_HANDLE session = OpenSession(false);
  setenv("ZTFAULT_FAIL", "C_Login:1:0x0", 1);
  EXPECT_EQ(LogIn(session, kDefaultUserPin), CKR_OK);
  EXPECT_EQ(SessionState(session), CKS_RW_PUBLIC_SESSION);  // the real module never saw the login
  EXPECT_EQ(LogIn(session, kDefaultUserPin), CKR_OK);
  EXPECT_EQ(SessionState(session), CKS_RW_USER_FUNCTIONS);
}

TEST_F(ProxyTest, FailureAfterForwardingLeavesWhatTheRealModuleDid) {
  Initialise();
  const CK_SESSION_HANDLE session = OpenSession(false);
  setenv("ZTFAULT_FAIL_AFTER", "C_Login:1:0x30", 1);
  EXPECT_EQ(LogIn(session, kDefaultUserPin), CKR_DEVICE_ERROR);
  unsetenv("ZTFAULT_FAIL_AFTER");
  EXPECT_EQ(SessionState(session), CKS_RW_USER_FUNCTIONS);  // the real module did log in
}

TEST_F(ProxyTest, FailedInitializeLeavesTheRealModuleUninitialised) {
  setenv("ZTFAULT_FAIL", "C_Initialize:1:0x5", 1);
  EXPECT_EQ(proxy_->C_Initialize(nullptr), CKR_GENERAL_ERROR);
  CK_INFO info{};
  EXPECT_EQ(proxy_->C_GetInfo(&info), CKR_CRYPTOKI_NOT_INITIALIZED);
  Initialise();
  EXPECT_EQ(proxy_->C_GetInfo(&info), CKR_OK);
}

TEST_F(ProxyTest, RulesAreReadAgainOnEveryCall) {
  Initialise();
  const CK_SLOT_ID slot = FirstTokenSlot(backend_.ModulePath());
  CK_TOKEN_INFO info{};
  EXPECT_EQ(proxy_->C_GetTokenInfo(slot, &info), CKR_OK);
  setenv("ZTFAULT_FAIL", "C_GetTokenInfo:2+:0xE0", 1);
  EXPECT_EQ(proxy_->C_GetTokenInfo(slot, &info), CKR_TOKEN_NOT_PRESENT);
  unsetenv("ZTFAULT_FAIL");
  EXPECT_EQ(proxy_->C_GetTokenInfo(slot, &info), CKR_OK);
}

TEST_F(ProxyTest, VendorFunctionsCanFail) {
  setenv("ZTFAULT_FAIL", "createCSR:1:0x6,freeBuffer:1:0x7", 1);
  auto createCsr = reinterpret_cast<ZtCreateCsrFunction>(proxy_.Module().Symbol("createCSR"));
  auto freeBuffer = reinterpret_cast<ZtFreeBufferFunction>(proxy_.Module().Symbol("freeBuffer"));
  ASSERT_NE(createCsr, nullptr);
  ASSERT_NE(freeBuffer, nullptr);
  CK_BYTE_PTR request = nullptr;
  CK_ULONG length = 0;
  EXPECT_EQ(createCsr(0, 0, nullptr, 0, &request, &length, 0, 0, 0, nullptr, 0), CKR_FUNCTION_FAILED);
  EXPECT_EQ(freeBuffer(nullptr), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(request, nullptr);
}

struct NoSlotsCase {
  const char* name;
  const char* setting;
  std::vector<bool> empty;  // for three C_GetSlotList calls: null list, list, null list
};
void PrintTo(const NoSlotsCase& testCase, std::ostream* out) { *out << testCase.name; }

class ProxyNoSlotsTest : public ProxyTest, public ::testing::WithParamInterface<NoSlotsCase> {};

TEST_P(ProxyNoSlotsTest, ListsBecomeEmptyFromTheNthCall) {
  Initialise();
  Pkcs11Module real(backend_.ModulePath());  // the instance the proxy loaded, already initialised
  CK_ULONG realCount = 0;
  ASSERT_EQ(real->C_GetSlotList(CK_FALSE, nullptr, &realCount), CKR_OK);
  ASSERT_GE(realCount, 1u);

  setenv("ZTFAULT_NO_SLOTS", GetParam().setting, 1);
  std::vector<CK_SLOT_ID> slots(realCount + 4);
  std::vector<bool> empty;
  for (int call = 0; call < 3; ++call) {
    CK_ULONG count = call == 1 ? slots.size() : 0;
    ASSERT_EQ(proxy_->C_GetSlotList(CK_FALSE, call == 1 ? slots.data() : nullptr, &count), CKR_OK);
    EXPECT_TRUE(count == 0 || count == realCount) << count;
    empty.push_back(count == 0);
  }
  EXPECT_EQ(empty, GetParam().empty);
}

INSTANTIATE_TEST_SUITE_P(Settings, ProxyNoSlotsTest,
                         ::testing::Values(NoSlotsCase{"FromFirst", "1", {true, true, true}},
                                           NoSlotsCase{"SecondPassOfListing", "2", {false, true, true}},
                                           NoSlotsCase{"FromThird", "3", {false, false, true}},
                                           NoSlotsCase{"Zero", "0", {false, false, false}},
                                           NoSlotsCase{"Malformed", "two", {false, false, false}}),
                         CaseName());

// ZTFAULT_FIND_COUNT: a hostile module's search, which reports the count it was given
// however many objects there are or were asked for, and writes only the caller's buffer.
TEST_F(ProxyTest, ForcedFindCountIsReportedAndOnlyTheBufferIsWritten) {
  Initialise();
  const CK_SESSION_HANDLE session = OpenSession(false);
  setenv("ZTFAULT_FIND_COUNT", "5", 1);
  ASSERT_EQ(proxy_->C_FindObjectsInit(session, nullptr, 0), CKR_OK);
  CK_OBJECT_HANDLE handles[3] = {0, 0, 0};
  CK_ULONG found = 0;
  EXPECT_EQ(proxy_->C_FindObjects(session, handles, 2, &found), CKR_OK);
  EXPECT_EQ(found, 5u);
  EXPECT_EQ(handles[0], 1u);  // the fresh token has no public object: every entry is made up
  EXPECT_EQ(handles[1], 1u);
  EXPECT_EQ(handles[2], 0u);
  EXPECT_EQ(proxy_->C_FindObjects(session, handles, 1, &found), CKR_OK);  // and again, without end
  EXPECT_EQ(found, 5u);
  unsetenv("ZTFAULT_FIND_COUNT");
  EXPECT_EQ(proxy_->C_FindObjects(session, handles, 1, &found), CKR_OK);
  EXPECT_EQ(found, 0u);
  EXPECT_EQ(proxy_->C_FindObjectsFinal(session), CKR_OK);
}

}  // namespace
}  // namespace zt::test
