// Sessions and login as the standard's session states want them, PIN lockout after ten
// wrong user PINs and its lifting by the SO, and PIN changes that keep keys usable.
#include <functional>

#include "softtoken_fixture.h"

namespace zt::test {
namespace {

constexpr CK_FLAGS kReadWrite = CKF_SERIAL_SESSION | CKF_RW_SESSION;
constexpr CK_FLAGS kReadOnly = CKF_SERIAL_SESSION;

class SoftTokenLogin : public SoftTokenTest {};

TEST_F(SoftTokenLogin, SessionStatesFollowTheStandard) {
  struct Case {
    const char* what;
    std::function<CK_RV(SoftTokenLogin&)> run;
    CK_RV expected;
  };
  const Case cases[] = {
      {"user twice",
       [](auto& t) {
         t.Login();
         return t.Login();
       },
       CKR_USER_ALREADY_LOGGED_IN},
      {"SO after user",
       [](auto& t) {
         t.Login();
         return t.Login(CKU_SO, kDefaultSoPin);
       },
       CKR_USER_ANOTHER_ALREADY_LOGGED_IN},
      {"user after SO",
       [](auto& t) {
         t.Login(CKU_SO, kDefaultSoPin);
         return t.Login();
       },
       CKR_USER_ANOTHER_ALREADY_LOGGED_IN},
      {"SO with a read-only session open",
       [](auto& t) {
         t.OpenSession(kReadOnly);
         return t.Login(CKU_SO, kDefaultSoPin);
       },
       CKR_SESSION_READ_ONLY_EXISTS},
      {"read-only session while SO is in",
       [](auto& t) {
         t.Login(CKU_SO, kDefaultSoPin);
         CK_SESSION_HANDLE s;
         return t.Fn()->C_OpenSession(t.slot_, kReadOnly, nullptr, nullptr, &s);
       },
       CKR_SESSION_READ_WRITE_SO_EXISTS},
      {"session without the serial flag",
       [](auto& t) {
         CK_SESSION_HANDLE s;
         return t.Fn()->C_OpenSession(t.slot_, CKF_RW_SESSION, nullptr, nullptr, &s);
       },
       CKR_SESSION_PARALLEL_NOT_SUPPORTED},
      {"wrong user PIN", [](auto& t) { return t.Login(CKU_USER, "000000"); }, CKR_PIN_INCORRECT},
      {"wrong SO PIN", [](auto& t) { return t.Login(CKU_SO, "000000"); }, CKR_PIN_INCORRECT},
      {"null PIN, which is no wrong attempt",
       [](auto& t) {
         t.Login();  // a good login clears the count of earlier cases
         t.Fn()->C_Logout(t.session_);
         CK_RV rv = t.Fn()->C_Login(t.session_, CKU_USER, nullptr, 0);
         EXPECT_EQ(t.TokenInfo().flags & CKF_USER_PIN_COUNT_LOW, 0u);
         return rv;
       },
       CKR_ARGUMENTS_BAD},
      {"unknown user type", [](auto& t) { return t.Login(7, kDefaultUserPin); }, CKR_USER_TYPE_INVALID},
      {"logout without login", [](auto& t) { return t.Fn()->C_Logout(t.session_); }, CKR_USER_NOT_LOGGED_IN},
      {"C_InitPIN as the user",
       [](auto& t) {
         t.Login();
         CK_UTF8CHAR pin[] = "12345678";
         return t.Fn()->C_InitPIN(t.session_, pin, 8);
       },
       CKR_USER_NOT_LOGGED_IN},
      {"token object from a read-only session",
       [](auto& t) {
         t.session_ = t.OpenSession(kReadOnly);
         Template data;
         data.Ulong(CKA_CLASS, CKO_DATA).Bool(CKA_TOKEN, true);
         CK_OBJECT_HANDLE h;
         return t.Fn()->C_CreateObject(t.session_, data.data(), data.size(), &h);
       },
       CKR_SESSION_READ_ONLY},
      {"session object from a read-only session",
       [](auto& t) {
         t.session_ = t.OpenSession(kReadOnly);
         Template data;
         data.Ulong(CKA_CLASS, CKO_DATA).Bool(CKA_TOKEN, false);
         CK_OBJECT_HANDLE h;
         return t.Fn()->C_CreateObject(t.session_, data.data(), data.size(), &h);
       },
       CKR_OK},
      {"private object without login",
       [](auto& t) {
         Template data;
         data.Ulong(CKA_CLASS, CKO_DATA).Bool(CKA_TOKEN, true).Bool(CKA_PRIVATE, true);
         CK_OBJECT_HANDLE h;
         return t.Fn()->C_CreateObject(t.session_, data.data(), data.size(), &h);
       },
       CKR_USER_NOT_LOGGED_IN},
      {"invalid session handle", [](auto& t) { return t.Fn()->C_CloseSession(t.session_ + 100); },
       CKR_SESSION_HANDLE_INVALID},
      {"login on the free slot's uninitialised token",
       [](auto& t) {
         CK_SESSION_HANDLE s;
         EXPECT_EQ(t.Fn()->C_OpenSession(t.slot_ + 1, kReadWrite, nullptr, nullptr, &s), CKR_OK);
         return t.LoginOn(s, CKU_USER, kDefaultUserPin);
       },
       CKR_USER_PIN_NOT_INITIALIZED},
      {"objects on the free slot's uninitialised token",
       [](auto& t) {
         CK_SESSION_HANDLE s;
         EXPECT_EQ(t.Fn()->C_OpenSession(t.slot_ + 1, kReadWrite, nullptr, nullptr, &s), CKR_OK);
         return t.Fn()->C_FindObjectsInit(s, nullptr, 0);
       },
       CKR_TOKEN_NOT_RECOGNIZED},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.run(*this), c.expected) << c.what;
    ASSERT_EQ(Fn()->C_CloseAllSessions(slot_), CKR_OK);
    session_ = OpenSession();
  }
}

TEST_F(SoftTokenLogin, SessionInfoReportsTheLoginState) {
  CK_SESSION_HANDLE readOnly = OpenSession(kReadOnly);
  auto state = [&](CK_SESSION_HANDLE s) {
    CK_SESSION_INFO info{};
    EXPECT_EQ(Fn()->C_GetSessionInfo(s, &info), CKR_OK);
    return info.state;
  };
  EXPECT_EQ(state(session_), CKS_RW_PUBLIC_SESSION);
  EXPECT_EQ(state(readOnly), CKS_RO_PUBLIC_SESSION);
  ASSERT_EQ(Login(), CKR_OK);
  EXPECT_EQ(state(session_), CKS_RW_USER_FUNCTIONS);
  EXPECT_EQ(state(readOnly), CKS_RO_USER_FUNCTIONS);
  // Closing every session ends the login.
  ASSERT_EQ(Fn()->C_CloseAllSessions(slot_), CKR_OK);
  session_ = OpenSession();
  EXPECT_EQ(state(session_), CKS_RW_PUBLIC_SESSION);
  ASSERT_EQ(Login(CKU_SO, kDefaultSoPin), CKR_OK);
  EXPECT_EQ(state(session_), CKS_RW_SO_FUNCTIONS);
  CK_TOKEN_INFO info = TokenInfo();
  EXPECT_EQ(info.ulSessionCount, 1u);
  EXPECT_EQ(info.ulRwSessionCount, 1u);
}

TEST_F(SoftTokenLogin, TenWrongPinsLockTheUserUntilTheSoSetsANewPin) {
  ASSERT_EQ(Login(), CKR_OK);
  auto [pub, priv] = GenerateContainer("kept");
  ASSERT_EQ(Fn()->C_Logout(session_), CKR_OK);
  for (int attempt = 1; attempt <= 10; ++attempt) {
    ASSERT_EQ(Login(CKU_USER, "99999999"), CKR_PIN_INCORRECT) << attempt;
    CK_FLAGS flags = TokenInfo().flags;
    if (attempt < 10) {
      EXPECT_TRUE(flags & CKF_USER_PIN_COUNT_LOW) << attempt;
      EXPECT_EQ((flags & CKF_USER_PIN_FINAL_TRY) != 0, attempt == 9) << attempt;
      EXPECT_FALSE(flags & CKF_USER_PIN_LOCKED) << attempt;
    }
  }
  EXPECT_TRUE(TokenInfo().flags & CKF_USER_PIN_LOCKED);
  EXPECT_EQ(Login(), CKR_PIN_LOCKED);  // even the right PIN

  ASSERT_EQ(Login(CKU_SO, kDefaultSoPin), CKR_OK);
  std::string newPin = "24681357";
  ASSERT_EQ(Fn()->C_InitPIN(session_, reinterpret_cast<CK_UTF8CHAR*>(newPin.data()), newPin.size()), CKR_OK);
  ASSERT_EQ(Fn()->C_Logout(session_), CKR_OK);
  EXPECT_EQ(TokenInfo().flags & (CKF_USER_PIN_LOCKED | CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY), 0u);
  EXPECT_EQ(Login(), CKR_PIN_INCORRECT);
  ASSERT_EQ(Login(CKU_USER, newPin), CKR_OK);
  EXPECT_EQ(TokenInfo().flags & CKF_USER_PIN_COUNT_LOW, 0u);  // a good login resets the count
  // The key made under the old PIN still signs: the token key survived the reset.
  Bytes signature;
  EXPECT_EQ(Sign(CKM_GOSTR3410, priv, Bytes(32, 7), &signature), CKR_OK);
  EXPECT_EQ(Verify(CKM_GOSTR3410, pub, Bytes(32, 7), signature), CKR_OK);
}

TEST_F(SoftTokenLogin, TenWrongSoPinsLockTheSoForGoodWhileTheUserPinStillWorks) {
  std::string so = kDefaultSoPin;
  std::string label = PaddedLabel("relabelled");
  auto bytes = [](std::string& s) { return reinterpret_cast<CK_UTF8CHAR*>(s.data()); };
  // Every way of checking the SO PIN counts: C_Login, C_SetPIN as the SO, C_InitToken.
  ASSERT_EQ(Login(CKU_SO, "99999999"), CKR_PIN_INCORRECT);
  ASSERT_EQ(Login(CKU_SO, kDefaultSoPin), CKR_OK);
  std::string wrong = "88888888";
  EXPECT_EQ(Fn()->C_SetPIN(session_, bytes(wrong), wrong.size(), bytes(so), so.size()), CKR_PIN_INCORRECT);
  ASSERT_EQ(Fn()->C_Logout(session_), CKR_OK);
  EXPECT_TRUE(TokenInfo().flags & CKF_SO_PIN_COUNT_LOW) << "a wrong PIN after the good login is counted";
  ASSERT_EQ(Fn()->C_CloseAllSessions(slot_), CKR_OK);
  EXPECT_EQ(Fn()->C_InitToken(slot_, bytes(wrong), wrong.size(), bytes(label)), CKR_PIN_INCORRECT);
  session_ = OpenSession();
  for (int attempt = 3; attempt <= 10; ++attempt) {
    ASSERT_EQ(Login(CKU_SO, "99999999"), CKR_PIN_INCORRECT) << attempt;
    CK_FLAGS flags = TokenInfo().flags;
    if (attempt < 10) {
      EXPECT_TRUE(flags & CKF_SO_PIN_COUNT_LOW) << attempt;
      EXPECT_EQ((flags & CKF_SO_PIN_FINAL_TRY) != 0, attempt == 9) << attempt;
      EXPECT_FALSE(flags & CKF_SO_PIN_LOCKED) << attempt;
    }
  }
  const CK_FLAGS flags = TokenInfo().flags;
  EXPECT_TRUE(flags & CKF_SO_PIN_LOCKED);
  EXPECT_EQ(flags & (CKF_USER_PIN_LOCKED | CKF_USER_PIN_COUNT_LOW), 0u);
  // Even the right SO PIN is refused now, by every door.
  EXPECT_EQ(Login(CKU_SO, kDefaultSoPin), CKR_PIN_LOCKED);
  // The user PIN still works, and the user still signs.
  ASSERT_EQ(Login(), CKR_OK);
  auto [pub, priv] = GenerateContainer("after the SO lock");
  Bytes signature;
  EXPECT_EQ(Sign(CKM_GOSTR3410, priv, Bytes(32, 3), &signature), CKR_OK);
  EXPECT_EQ(Verify(CKM_GOSTR3410, pub, Bytes(32, 3), signature), CKR_OK);
  ASSERT_EQ(Fn()->C_CloseAllSessions(slot_), CKR_OK);
  EXPECT_EQ(Fn()->C_InitToken(slot_, bytes(so), so.size(), bytes(label)), CKR_PIN_LOCKED);
  // Nothing of the token went: its objects are still there for the user.
  session_ = OpenSession();
  ASSERT_EQ(Login(), CKR_OK);
  EXPECT_EQ(Find().size(), 2u);
}

TEST_F(SoftTokenLogin, SetPinChangesTheUserPinAndTheSoPin) {
  std::string user = kDefaultUserPin;
  std::string so = kDefaultSoPin;
  std::string newUser = "11223344";
  std::string newSo = "55667788";
  auto pin = [](std::string& p) { return reinterpret_cast<CK_UTF8CHAR*>(p.data()); };
  ASSERT_EQ(Login(), CKR_OK);
  auto [pub, priv] = GenerateContainer("setpin");
  std::string tooShort = "12";
  EXPECT_EQ(Fn()->C_SetPIN(session_, pin(user), user.size(), pin(tooShort), tooShort.size()), CKR_PIN_LEN_RANGE);
  EXPECT_EQ(Fn()->C_SetPIN(session_, pin(newSo), newSo.size(), pin(newUser), newUser.size()), CKR_PIN_INCORRECT);
  ASSERT_EQ(Fn()->C_SetPIN(session_, pin(user), user.size(), pin(newUser), newUser.size()), CKR_OK);
  ASSERT_EQ(Fn()->C_Logout(session_), CKR_OK);
  EXPECT_EQ(Login(CKU_USER, user), CKR_PIN_INCORRECT);
  ASSERT_EQ(Login(CKU_USER, newUser), CKR_OK);
  Bytes signature;
  EXPECT_EQ(Sign(CKM_GOSTR3410, priv, Bytes(32, 1), &signature), CKR_OK);
  ASSERT_EQ(Fn()->C_Logout(session_), CKR_OK);

  ASSERT_EQ(Login(CKU_SO, so), CKR_OK);
  ASSERT_EQ(Fn()->C_SetPIN(session_, pin(so), so.size(), pin(newSo), newSo.size()), CKR_OK);
  ASSERT_EQ(Fn()->C_Logout(session_), CKR_OK);
  EXPECT_EQ(Login(CKU_SO, so), CKR_PIN_INCORRECT);
  EXPECT_EQ(Login(CKU_SO, newSo), CKR_OK);
  CK_SESSION_HANDLE readOnly = 0;
  ASSERT_EQ(Fn()->C_Logout(session_), CKR_OK);
  readOnly = OpenSession(kReadOnly);
  EXPECT_EQ(Fn()->C_SetPIN(readOnly, pin(newUser), newUser.size(), pin(user), user.size()), CKR_SESSION_READ_ONLY);
}

TEST(SoftTokenInit, InitTokenOnTheFreeSlotAddsATokenAndReinitialisingEmptiesIt) {
  FreshTokenStore store(false);
  Pkcs11Module module(SoftTokenPath());
  ASSERT_TRUE(module.Loaded());
  ASSERT_EQ(module->C_Initialize(nullptr), CKR_OK);
  auto slots = [&] {
    CK_SLOT_ID list[8];
    CK_ULONG count = 8;
    EXPECT_EQ(module->C_GetSlotList(CK_TRUE, list, &count), CKR_OK);
    return std::vector<CK_SLOT_ID>(list, list + count);
  };
  ASSERT_EQ(slots().size(), 1u);
  CK_TOKEN_INFO info{};
  ASSERT_EQ(module->C_GetTokenInfo(slots()[0], &info), CKR_OK);
  EXPECT_FALSE(info.flags & CKF_TOKEN_INITIALIZED);
  // A session on the free slot is possible, but it keeps the token from being initialised.
  CK_SESSION_HANDLE session = 0;
  ASSERT_EQ(module->C_OpenSession(slots()[0], kReadWrite, nullptr, nullptr, &session), CKR_OK);
  std::string anyPin = "12345678";
  std::string anyLabel = PaddedLabel("any");
  EXPECT_EQ(module->C_InitToken(slots()[0], reinterpret_cast<CK_UTF8CHAR*>(anyPin.data()), anyPin.size(),
                                reinterpret_cast<CK_UTF8CHAR*>(anyLabel.data())),
            CKR_SESSION_EXISTS);
  ASSERT_EQ(module->C_CloseSession(session), CKR_OK);

  std::string so = "87654321";
  std::string label = PaddedLabel("first");
  auto bytes = [](std::string& s) { return reinterpret_cast<CK_UTF8CHAR*>(s.data()); };
  CK_SLOT_ID first = slots()[0];
  ASSERT_EQ(module->C_InitToken(first, bytes(so), so.size(), bytes(label)), CKR_OK);
  ASSERT_EQ(slots(), (std::vector<CK_SLOT_ID>{first, first + 1}));
  ASSERT_EQ(module->C_GetTokenInfo(first, &info), CKR_OK);
  EXPECT_TRUE(info.flags & CKF_TOKEN_INITIALIZED);
  EXPECT_FALSE(info.flags & CKF_USER_PIN_INITIALIZED);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.label), 32), label);

  ASSERT_EQ(module->C_OpenSession(first, kReadWrite, nullptr, nullptr, &session), CKR_OK);
  EXPECT_EQ(module->C_Login(session, CKU_USER, bytes(so), so.size()), CKR_USER_PIN_NOT_INITIALIZED);
  ASSERT_EQ(module->C_Login(session, CKU_SO, bytes(so), so.size()), CKR_OK);
  CK_OBJECT_CLASS dataClass = CKO_DATA;
  CK_BBOOL yes = CK_TRUE;
  CK_ATTRIBUTE data[] = {{CKA_CLASS, &dataClass, sizeof dataClass}, {CKA_TOKEN, &yes, 1}};
  CK_OBJECT_HANDLE object = 0;
  ASSERT_EQ(module->C_CreateObject(session, data, 2, &object), CKR_OK);
  EXPECT_EQ(module->C_InitToken(first, bytes(so), so.size(), bytes(label)), CKR_SESSION_EXISTS);
  ASSERT_EQ(module->C_CloseSession(session), CKR_OK);

  std::string wrong = "00000000";
  EXPECT_EQ(module->C_InitToken(first, bytes(wrong), wrong.size(), bytes(label)), CKR_PIN_INCORRECT);
  std::string relabel = PaddedLabel("second");
  ASSERT_EQ(module->C_InitToken(first, bytes(so), so.size(), bytes(relabel)), CKR_OK);
  ASSERT_EQ(module->C_GetTokenInfo(first, &info), CKR_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.label), 32), relabel);
  ASSERT_EQ(module->C_OpenSession(first, kReadWrite, nullptr, nullptr, &session), CKR_OK);
  ASSERT_EQ(module->C_FindObjectsInit(session, nullptr, 0), CKR_OK);
  CK_ULONG found = 1;
  ASSERT_EQ(module->C_FindObjects(session, &object, 1, &found), CKR_OK);
  EXPECT_EQ(found, 0u);
  ASSERT_EQ(module->C_FindObjectsFinal(session), CKR_OK);
  EXPECT_EQ(module->C_InitToken(first + 7, bytes(so), so.size(), bytes(label)), CKR_SLOT_ID_INVALID);
  EXPECT_EQ(module->C_InitToken(first, bytes(so), so.size(), nullptr), CKR_ARGUMENTS_BAD);
  ASSERT_EQ(module->C_Finalize(nullptr), CKR_OK);
}

}  // namespace
}  // namespace zt::test
