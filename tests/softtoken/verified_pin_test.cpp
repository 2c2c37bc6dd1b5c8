// Logging in again with a PIN this module instance has verified: wrong PINs are still
// counted and lock the PIN, in this process or another, a verified PIN is refused once
// the PIN is locked, and a PIN changed by another process is no longer recognised.
#include "other_process.h"
#include "softtoken_fixture.h"

namespace zt::test {
namespace {

constexpr CK_FLAGS kCountFlags = CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_LOCKED;
const std::string kWrongPin = "99999999";

class VerifiedPin : public SoftTokenTest {
 public:
  // Logs in and out once, so that the user PIN is a verified one.
  void VerifyPin() {
    ASSERT_EQ(Login(), CKR_OK);
    ASSERT_EQ(Fn()->C_Logout(session_), CKR_OK);
  }

  // Runs body in another process with a module instance of its own, on its own session.
  template <typename Body>
  bool InAnotherProcess(Body body) {
    return Succeeded(Spawn(
        [&body](CK_FUNCTION_LIST* f) {
          CK_SESSION_HANDLE session = 0;
          bool done = f->C_Initialize(nullptr) == CKR_OK &&
                      f->C_OpenSession(0, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session) == CKR_OK &&
                      body(f, session);
          return f->C_Finalize(nullptr) == CKR_OK && done;
        },
        ModuleCopy(*store_)));
  }
};

bool WrongLogins(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, int count) {
  std::string pin = kWrongPin;
  for (int i = 0; i < count; ++i) {
    if (f->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size()) != CKR_PIN_INCORRECT) {
      return false;
    }
  }
  return true;
}

TEST_F(VerifiedPin, WrongPinsAreCountedAndAVerifiedPinRestartsTheCount) {
  VerifyPin();
  ASSERT_TRUE(WrongLogins(Fn(), session_, 3));
  EXPECT_EQ(TokenInfo().flags & kCountFlags, CKF_USER_PIN_COUNT_LOW);
  ASSERT_EQ(Login(), CKR_OK);
  EXPECT_EQ(TokenInfo().flags & kCountFlags, 0u);
  ASSERT_EQ(Fn()->C_Logout(session_), CKR_OK);
  EXPECT_EQ(Login(), CKR_OK);
  EXPECT_EQ(TokenInfo().flags & kCountFlags, 0u);
}

TEST_F(VerifiedPin, WrongPinsOfAnotherProcessCountAndLockAVerifiedPin) {
  VerifyPin();
  ASSERT_TRUE(
      InAnotherProcess([](CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session) { return WrongLogins(f, session, 4); }));
  ASSERT_EQ(Login(), CKR_OK);  // the right PIN restarts the other process's run too
  EXPECT_EQ(TokenInfo().flags & kCountFlags, 0u);
  ASSERT_EQ(Fn()->C_Logout(session_), CKR_OK);
  ASSERT_TRUE(
      InAnotherProcess([](CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session) { return WrongLogins(f, session, 10); }));
  EXPECT_EQ(Login(), CKR_PIN_LOCKED);
  EXPECT_TRUE(TokenInfo().flags & CKF_USER_PIN_LOCKED);
}

TEST_F(VerifiedPin, APinChangedByAnotherProcessIsNoLongerRecognised) {
  VerifyPin();
  ASSERT_TRUE(InAnotherProcess([](CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session) {
    std::string oldPin = kDefaultUserPin;
    std::string newPin = "13572468";
    auto text = [](std::string& pin) { return reinterpret_cast<CK_UTF8CHAR*>(pin.data()); };
    return f->C_Login(session, CKU_USER, text(oldPin), oldPin.size()) == CKR_OK &&
           f->C_SetPIN(session, text(oldPin), oldPin.size(), text(newPin), newPin.size()) == CKR_OK;
  }));
  EXPECT_EQ(Login(), CKR_PIN_INCORRECT);
  EXPECT_EQ(TokenInfo().flags & kCountFlags, CKF_USER_PIN_COUNT_LOW);  // and counted
  EXPECT_EQ(Login(CKU_USER, "13572468"), CKR_OK);
}

}  // namespace
}  // namespace zt::test
