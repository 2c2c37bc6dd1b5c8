// The common fixture of the proxy's tests: a fresh backend token and the proxy in front of it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/case_name.h"
#include "proxy_backend.h"

namespace zt::test {

class ProxyTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (initialised_) proxy_->C_Finalize(nullptr);
  }

  void Initialise() {
    ASSERT_EQ(proxy_->C_Initialize(nullptr), CKR_OK);
    initialised_ = true;
  }

  // A read-write session on the first token, logged in as the user when asked.
  CK_SESSION_HANDLE OpenSession(bool logIn) {
    CK_SESSION_HANDLE session = 0;
    EXPECT_EQ(proxy_->C_OpenSession(FirstTokenSlot(backend_.ModulePath()), CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr,
                                    nullptr, &session),
              CKR_OK);
    if (logIn) {
      EXPECT_EQ(LogIn(session, kDefaultUserPin), CKR_OK);
    }
    return session;
  }

  // cppcheck-suppress passedByValue ; a copy of its own: C_Login takes a writable buffer
  CK_RV LogIn(CK_SESSION_HANDLE session, std::string pin) {
    return proxy_->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size());
  }

  CK_STATE SessionState(CK_SESSION_HANDLE session) {
    CK_SESSION_INFO info{};
    EXPECT_EQ(proxy_->C_GetSessionInfo(session, &info), CKR_OK);
    return info.state;
  }

  // The fixture's state, for its test bodies.
  ProxyBackend backend_;                      // NOLINT(misc-non-private-member-variables-in-classes)
  LoadedProxy proxy_{backend_.ModulePath()};  // NOLINT(misc-non-private-member-variables-in-classes)
  bool initialised_ = false;                  // NOLINT(misc-non-private-member-variables-in-classes)
};

}  // namespace zt::test
