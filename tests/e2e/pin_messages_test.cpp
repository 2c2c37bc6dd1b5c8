// What a wrong PIN's failure line tells: that the default PIN was tried when none was
// given, and what the token's flags say about the tries left.
#include "e2e_fixture.h"

namespace zt::test {
namespace {

constexpr const char* kWrongPin = "0000000000";

bool Says(const ToolResult& result, const std::string& text) { return result.err.find(text) != std::string::npos; }

TEST_F(ZtTest, AWrongDefaultPinSaysThatTheDefaultWasTried) {
  const ToolResult listed = Zt({"container", "list"}, {{"ZTCORE_DEFAULT_USER_PIN", kWrongPin}});
  EXPECT_EQ(listed.exitStatus, 1);
  EXPECT_TRUE(Says(listed,
                   "No user PIN was given (--pin-file, ZT_PIN or a terminal to ask on), so the default "
                   "user PIN was tried; the try counts."))
      << listed.err;
  const ToolResult created = Zt({"container", "create", "c"}, {{"ZTCORE_DEFAULT_USER_PIN", kWrongPin}});
  EXPECT_EQ(created.exitStatus, 1);
  EXPECT_TRUE(Says(created, "so the default user PIN was tried")) << created.err;
  EXPECT_EQ(created.err.find('\n'), created.err.size() - 1) << "one line: " << created.err;

  const ToolResult given = Zt({"container", "list"}, {{"ZT_PIN", kWrongPin}});
  EXPECT_EQ(given.exitStatus, 1);
  EXPECT_FALSE(Says(given, "default")) << given.err;
}

// The software token counts ten wrong PINs: its flags say "count low" after the first,
// "final try" after the ninth, and the tenth locks the PIN.
TEST_F(ZtTest, WrongPinMessagesGiveTheTriesLeftAsTheTokenFlagsThem) {
  const ToolResult first = Zt({"container", "list"}, {{"ZT_PIN", kWrongPin}});
  EXPECT_TRUE(Says(first, "The token reports a low count of tries left before the user PIN locks.")) << first.err;
  for (int attempt = 2; attempt <= 8; ++attempt)
    ASSERT_EQ(Zt({"container", "list"}, {{"ZT_PIN", kWrongPin}}).exitStatus, 1);
  const ToolResult ninth = Zt({"container", "create", "c"}, {{"ZT_PIN", kWrongPin}});
  EXPECT_TRUE(Says(ninth, "One try is left before the user PIN locks.")) << ninth.err;
  const ToolResult tenth = Zt({"container", "list"}, {{"ZT_PIN", kWrongPin}});
  EXPECT_TRUE(Says(tenth, "The user PIN is now locked (zt pin unblock).")) << tenth.err;
}

TEST_F(ZtTest, AWrongSoPinGivesTheSoPinsTriesLeft) {
  const ToolResult result = Zt({"pin", "unblock"}, {{"ZT_SO_PIN", kWrongPin}, {"ZT_NEW_PIN", "1234567890"}});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(Says(result, "The token reports a low count of tries left before the SO PIN locks.")) << result.err;
  EXPECT_FALSE(Says(result, "default")) << result.err;
}

}  // namespace
}  // namespace zt::test
