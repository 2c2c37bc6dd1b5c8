// Token and container administration through zt: two tokens and --token, listing and
// deleting containers, changing and unblocking the user PIN, and the PIN length check
// of token init that keeps a token from being left half made.
#include "e2e_fixture.h"

namespace zt::test {
namespace {

TEST_F(ZtTest, TokenOptionChoosesTheTokenForTheLibraryAndForAdministration) {
  store_->AddToken("second");
  const ToolResult created = Zt({"--token", "second", "container", "create", "there"});
  ASSERT_EQ(created.exitStatus, 0) << created.err;
  EXPECT_EQ(CountTokenObjects(), 0) << "the first token stays empty";
  EXPECT_EQ(Zt({"container", "create", "here"}).exitStatus, 0);

  const ToolResult second = Zt({"container", "list", "--json", "--token", "second"});
  ASSERT_EQ(second.exitStatus, 0) << second.err;
  EXPECT_EQ(CheckJson(store_->Directory(), second.out, "[c['name'] for c in v] == ['there']"), "") << second.out;
  const ToolResult first = Zt({"container", "list", "--json"}, {{"ZTCORE_TOKEN", kTestTokenLabel}});
  EXPECT_EQ(CheckJson(store_->Directory(), first.out, "[c['name'] for c in v] == ['here']"), "") << first.out;

  const ToolResult listed = Zt({"token", "list", "--token", "second"});
  ASSERT_EQ(listed.exitStatus, 0) << listed.err;
  EXPECT_NE(listed.out.find("token label:        second\n"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find(kTestTokenLabel), std::string::npos) << listed.out;

  ExpectEachFails({{"--token", "third", "container", "create", "x"},
                   {"container", "list", "--token", "third"},
                   {"token", "list", "--token", "third"}},
                  "zt: error 0x8000013 (LIBR_TOKEN_NOT_DETECTED): Ошибка определения токена. No token has the label or "
                  "serial number \"third\" (see zt token list).\n");
}

TEST_F(ZtTest, ContainerListShowsEachContainerAndDeleteRemovesItWhole) {
  ASSERT_EQ(Zt({"container", "create", "a"}).exitStatus, 0);
  ASSERT_EQ(Zt({"container", "create", "b"}).exitStatus, 0);
  const ToolResult listed = Zt({"container", "list"});
  ASSERT_EQ(listed.exitStatus, 0) << listed.err;
  EXPECT_EQ(listed.out,
            "a\n  key algorithm: gost2001\n  certificate:   no\n"
            "b\n  key algorithm: gost2001\n  certificate:   no\n");
  EXPECT_EQ(CountTokenObjects(), 4);

  const ToolResult unconfirmed = Zt({"container", "delete", "a"});
  EXPECT_EQ(unconfirmed.exitStatus, 2);
  EXPECT_NE(unconfirmed.err.find("add --yes"), std::string::npos) << unconfirmed.err;
  EXPECT_EQ(CountTokenObjects(), 4);

  const ToolResult deleted = Zt({"container", "delete", "--yes", "a"});
  ASSERT_EQ(deleted.exitStatus, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "a\n");
  EXPECT_EQ(CountTokenObjects(), 2);
  const ToolResult json = Zt({"container", "list", "--json"});
  EXPECT_EQ(CheckJson(store_->Directory(), json.out,
                      "v == [{'name': 'b', 'key_algorithm': 'gost2001', 'has_certificate': False, "
                      "'subject': None, 'valid_until': None}]"),
            "")
      << json.out;

  const ToolResult again = Zt({"container", "delete", "--yes", "a"});
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_EQ(ZtMessage(again.err), "zt: error 0x8000025 (LIBR_CONTAINER_NOT_FOUND): Контейнер не найден.\n");
  // The name is free again.
  EXPECT_EQ(Zt({"container", "create", "a"}).exitStatus, 0);
}

TEST_F(ZtTest, PinChangeThenLockThenUnblockBySecurityOfficer) {
  const EnvironmentChanges newPin = {{"ZT_NEW_PIN", "2468013579"}};
  const ToolResult changed = Zt({"pin", "change"}, newPin);
  ASSERT_EQ(changed.exitStatus, 0) << changed.err;
  EXPECT_EQ(changed.out, std::string(kTestTokenLabel) + "\n");
  EXPECT_EQ(CountTokenObjects(), -1) << "the old PIN no longer logs in";
  EXPECT_EQ(CountTokenObjects("2468013579"), 0);

  const ToolResult wrong = Zt({"container", "create", "c"}, {{"ZT_PIN", kDefaultUserPin}});
  EXPECT_EQ(wrong.err,
            "zt: error 0xa0 (CKR_PIN_INCORRECT): Функции передан неверный ПИН-код. The token reports a low count of "
            "tries left before the user PIN locks.\n");
  for (int attempt = 2; attempt <= 10; ++attempt) Zt({"container", "list"}, {{"ZT_PIN", "0000000000"}});
  const ToolResult locked = Zt({"container", "list"}, {{"ZT_PIN", "2468013579"}});
  EXPECT_EQ(locked.exitStatus, 1);
  EXPECT_EQ(ZtMessage(locked.err),
            "zt: error 0xa4 (C_Login: CKR_PIN_LOCKED): ПИН-код заблокирован. The security officer can set a "
            "new PIN: zt pin unblock.\n");

  const ToolResult unblocked = ZtWithInput({"pin", "unblock", "--new-pin-file", "-"}, "1357924680\n");
  ASSERT_EQ(unblocked.exitStatus, 0) << unblocked.err;
  const ToolResult usable = ZtWithInput({"container", "create", "--pin-file", "-", "c"}, "1357924680\n");
  EXPECT_EQ(usable.exitStatus, 0) << usable.err;
  EXPECT_EQ(CountTokenObjects("1357924680"), 2);
}

TEST_F(ZtTest, PinChangeRefusesAMissingOrOutOfRangeNewPinBeforeTouchingTheToken) {
  const struct {
    EnvironmentChanges environment;
    const char* message;
  } cases[] = {
      {{}, "no new PIN"},
      {{{"ZT_NEW_PIN", "123"}}, "the new PIN has 3 characters; this token takes 4 to 255"},
  };
  for (const auto& testCase : cases) {
    const ToolResult result = Zt({"pin", "change"}, testCase.environment);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find(testCase.message), std::string::npos) << result.err;
  }
  EXPECT_EQ(CountTokenObjects(), 0) << "the default PIN still logs in";
}

TEST_F(ZtEmptyStoreTest, TokenInitChecksThePinLengthsBeforeTouchingTheToken) {
  WriteFile(File("short.pin"), "123\n");
  const ToolResult result = Zt({"token", "init", "--label", "short", "--pin-file", File("short.pin")});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.err, "zt: the user PIN has 3 characters; this token takes 4 to 255\n");
  EXPECT_EQ(InitialisedTokenLabels(), std::vector<std::string>{});
  const ToolResult soTooLong = Zt({"token", "init", "--label", "long"}, {{"ZT_SO_PIN", std::string(256, '7')}});
  EXPECT_EQ(soTooLong.exitStatus, 2);
  EXPECT_EQ(soTooLong.err, "zt: the SO PIN has 256 characters; this token takes 4 to 255\n");
  EXPECT_EQ(InitialisedTokenLabels(), std::vector<std::string>{});
  EXPECT_EQ(Zt({"token", "init", "--label", "fine"}).exitStatus, 0);
  EXPECT_EQ(InitialisedTokenLabels(), std::vector<std::string>{"fine"});
}

}  // namespace
}  // namespace zt::test
