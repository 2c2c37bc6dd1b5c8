// Which token the exports work on when ZTCORE_TOKEN names none: the first one, unless it
// cannot generate the key pairs of the key algorithm and a later one can (the case of a
// proxy listing a non-GOST token first is in the request suite, through p11-kit). A host
// with one token asks nothing more of the module than it always did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "api/process_state.h"
#include "fixtures/fresh_token_store.h"
#include "token/token_module.h"
#include "token/zt_host.h"
#include "token_test_support.h"
#include "ztcore.h"

namespace zt::test {
namespace {

std::string FirstTokenLabel() {
  CK_TOKEN_INFO info{};
  EXPECT_EQ(Module().C_GetTokenInfo(Host()->GetSlots().front()->SlotId(), &info), CKR_OK);
  std::string label(reinterpret_cast<const char*>(info.label), sizeof info.label);
  label.erase(label.find_last_not_of(' ') + 1);
  return label;
}

TEST(TokenChoiceTest, OneTokenIsTakenWithoutAskingForItsMechanisms) {
  FreshTokenStore store;
  UseFaultProxy();
  ASSERT_EQ(Init(nullptr), 1);
  EXPECT_EQ(ProxyCalls("C_GetMechanismList"), 0u);
  EXPECT_EQ(FirstTokenLabel(), kTestTokenLabel);
}

TEST(TokenChoiceTest, TheFirstOfTwoTokensThatBothMakeGostKeysStaysFirst) {
  FreshTokenStore store;
  store.AddToken("second token");
  UseFaultProxy();
  ASSERT_EQ(Init(nullptr), 1);
  ASSERT_EQ(Host()->GetSlots().size(), 2u);
  EXPECT_EQ(FirstTokenLabel(), kTestTokenLabel);
  EXPECT_EQ(CreateContainer(u"here"), 1);
}

TEST(TokenChoiceTest, WhenNoTokenMakesTheKeysTheFirstStaysFirst) {
  FreshTokenStore store;
  store.AddToken("second token");
  UseFaultProxy();
  // Neither token lists the generation of 2001 and 2012-256 key pairs.
  setenv("ZTFAULT_HIDE_MECHANISMS", "1200", 1);
  ASSERT_EQ(Init(nullptr), 1);
  EXPECT_EQ(FirstTokenLabel(), kTestTokenLabel);
  EXPECT_GE(ProxyCalls("C_GetMechanismList"), 2u);
  unsetenv("ZTFAULT_HIDE_MECHANISMS");
}

}  // namespace
}  // namespace zt::test
