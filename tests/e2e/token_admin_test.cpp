// zt token init and zt token list on a fresh store, PINs from files, the environment
// and a terminal prompt, and module failures through the fault proxy.
#include <ostream>

#include "e2e_fixture.h"

namespace zt::test {
namespace {

// Runs the command line tool in a child process against a token store of the test's own and
// compares what it printed with what the store then holds. Commands go through Zt or a terminal
// session; where one changes a token, InitialisedTokenLabels and CountTokenObjects look at the
// result independently of the tool's output. Two parameterised suites take PIN sources and module
// errors from tables, so a new case is a new row. Faults reach the tool as environment variables,
// read by a proxy module that is loaded in place of the token module.
TEST_F(ZtEmptyStoreTest, InitThenListShowsTheTokenWithTheDefaultPins) {
  const ToolResult init = Zt({"token", "init", "--label", "e2e token"});
  ASSERT_EQ(init.exitStatus, 0) << init.err;
  EXPECT_EQ(init.out, "e2e token\n");
  EXPECT_EQ(init.err, "");
  EXPECT_EQ(InitialisedTokenLabels(), std::vector<std::string>{"e2e token"});
  // Zero means that the login worked and the token is empty; a refused PIN gives -1, as the PIN
  // source test below expects.
  EXPECT_EQ(CountTokenObjects(kDefaultUserPin), 0) << "the default user PIN logs in";

  const ToolResult list = Zt({"token", "list"});
  ASSERT_EQ(list.exitStatus, 0) << list.err;
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(list.out.rfind("Slot ", 0), 0u) << list.out;
  EXPECT_NE(list.out.find("  token label:        e2e token\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("user PIN initialised, token initialised"), std::string::npos) << list.out;
  for (const char* line : {"  description:", "  token manufacturer: ", "  token model:", "  token serial:"}) {
    EXPECT_NE(list.out.find(line), std::string::npos) << line;
  }
  EXPECT_NE(list.out.find("\n\nSlot "), std::string::npos) << "the free slot comes as a block of its own";
}

TEST_F(ZtEmptyStoreTest, EachInitTakesTheFreeSlotAndNeverTouchesATokenInUse) {
  ASSERT_EQ(Zt({"token", "init", "--label", "first"}).exitStatus, 0);
  // Gives the first token content that a second init would destroy if it picked the same slot.
  ASSERT_EQ(Zt({"container", "create", "kept"}).exitStatus, 0);
  const ToolResult second = Zt({"token", "init", "--label", "Токен ЭП"});
  ASSERT_EQ(second.exitStatus, 0) << second.err;
  // The Cyrillic label takes 15 bytes in UTF-8 for its 8 characters, within the 32 bytes a PKCS#11
  // label holds.
  EXPECT_EQ(InitialisedTokenLabels(), (std::vector<std::string>{"first", "Токен ЭП"}));
  EXPECT_EQ(CountTokenObjects(), 2) << "the first token keeps its container";
}

TEST_F(ZtTest, ListGoesOnPastATokenThatCannotBeRead) {
  // The tool loads the proxy as its module, and the proxy finds the module to pass calls on to in
  // ZTFAULT_MODULE. The fault entry names the function and the error code, which comes back in the
  // output as 0xe1.
  const ToolResult list = Zt({"--module", FaultProxyPath(), "token", "list"},
                             {{"ZTFAULT_MODULE", SoftTokenPath()}, {"ZTFAULT_FAIL", "C_GetTokenInfo:1:0xe1"}});
  // One unreadable token is reported inside its slot's block and does not fail the command; the
  // flags checked below come from another slot that could be read.
  ASSERT_EQ(list.exitStatus, 0) << list.err;
  EXPECT_NE(list.out.find("  token:              unreadable (error 0xe1)\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\n\nSlot "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("  token flags:        rng, login required\n"), std::string::npos) << list.out;
}

struct PinCase {
  const char* name;
  bool fromFiles;  // else from ZT_PIN and ZT_SO_PIN
};
// GoogleTest finds this overload by the argument's type and prints the case's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const PinCase& testCase, std::ostream* out) { *out << testCase.name; }

class ZtPinSourceTest : public ZtEmptyStoreTest, public ::testing::WithParamInterface<PinCase> {};

TEST_P(ZtPinSourceTest, ChosenPinsAreSetAndUsed) {
  // The two PINs differ, so a mix-up of user and security officer PIN would show when the
  // container is created.
  const std::string userPin = "24681357";
  const std::string soPin = "97531864";
  std::vector<std::string> init = {"token", "init", "--label", "pins"};
  std::vector<std::string> create = {"container", "create", "c"};
  EnvironmentChanges environment;
  if (GetParam().fromFiles) {
    // The PIN must come out without its line ending, whether CR LF or LF, and without later lines.
    // Otherwise the PIN set would not be the bare digits that CountTokenObjects logs in with
    // below.
    WriteFile(File("user.pin"), userPin + "\r\n");
    WriteFile(File("so.pin"), soPin + "\nignored second line\n");
    init.insert(init.end(), {"--pin-file", File("user.pin"), "--so-pin-file", File("so.pin")});
    // Goes in front of the subcommand, whereas init has its options at the end, so both positions
    // are covered.
    create.insert(create.begin(), {"--pin-file", File("user.pin")});
  } else {
    environment = {{"ZT_PIN", userPin}, {"ZT_SO_PIN", soPin}};
  }
  const ToolResult initialised = Zt(init, environment);
  ASSERT_EQ(initialised.exitStatus, 0) << initialised.err;
  EXPECT_EQ(initialised.out.find(userPin), std::string::npos);
  const ToolResult created = Zt(create, environment);
  ASSERT_EQ(created.exitStatus, 0) << created.err;
  EXPECT_EQ(created.out, "c\n");
  // One container accounts for two objects on the token.
  EXPECT_EQ(CountTokenObjects(userPin), 2);
  EXPECT_EQ(CountTokenObjects(kDefaultUserPin), -1) << "the default PIN was not set";
  EXPECT_EQ(Zt({"container", "create", "d"}).exitStatus, 1) << "without the PIN the default is tried and refused";
}

INSTANTIATE_TEST_SUITE_P(Sources, ZtPinSourceTest,
                         ::testing::Values(PinCase{"Files", true}, PinCase{"Environment", false}), CaseName());

TEST_F(ZtTest, PromptOnATerminalDoesNotEchoThePin) {
  // The last argument puts standard output on the terminal too, so the container name printed at
  // the end lands in the same screen text as the prompt.
  const TerminalOutcome result =
      ZtOnTerminal({"container", "create", "prompted"}, {{"User PIN", kDefaultUserPin}}, {}, true);
  EXPECT_EQ(result.exitStatus, 0) << result.screen;
  EXPECT_EQ(result.missed, "") << result.screen;
  EXPECT_NE(result.screen.find("prompted"), std::string::npos) << result.screen;
  // Means something only because the check before it found the command's output on the screen: an
  // empty screen would hold no PIN either.
  EXPECT_EQ(result.screen.find(kDefaultUserPin), std::string::npos) << "echoed: " << result.screen;
  EXPECT_EQ(CountTokenObjects(), 2);
}

// One injected failure, the exact line expected on standard error, and the labels of the tokens
// that exist afterwards.
struct ProxyCase {
  const char* name;
  EnvironmentChanges faults;
  const char* message;
  std::vector<std::string> labelsAfter;
};
void PrintTo(const ProxyCase& testCase, std::ostream* out) { *out << testCase.name; }

class ZtTokenInitFaultTest : public ZtEmptyStoreTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(ZtTokenInitFaultTest, ReportsTheModulesFailure) {
  EnvironmentChanges environment = GetParam().faults;
  // The faults are copied first because GetParam returns a const reference; the proxy needs this
  // entry in each case.
  environment["ZTFAULT_MODULE"] = SoftTokenPath();
  const ToolResult result = Zt({"--module", FaultProxyPath(), "token", "init", "--label", "faulty"}, environment);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, GetParam().message);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(InitialisedTokenLabels(), GetParam().labelsAfter);
}

// The labels left behind depend on how far init got. A failure up to and including C_InitToken
// leaves none, while a failure in C_InitPIN comes after the token was labelled.
INSTANTIATE_TEST_SUITE_P(
    Faults, ZtTokenInitFaultTest,
    ::testing::Values(
        ProxyCase{"NoSlot", {{"ZTFAULT_NO_SLOTS", "1"}}, "zt: the token module lists no slot\n", {}},
        ProxyCase{"InitializeFails",
                  {{"ZTFAULT_FAIL", "C_Initialize:1:0x5"}},
                  "zt: error 0x5 (C_Initialize: CKR_GENERAL_ERROR): Критическая ошибка, связанная с аппаратным "
                  "обеспечением\n",
                  {}},
        ProxyCase{"InitTokenRefused",
                  {{"ZTFAULT_FAIL", "C_InitToken:1:0xa0"}},
                  "zt: error 0xa0 (C_InitToken: CKR_PIN_INCORRECT): Функции передан неверный ПИН-код\n",
                  {}},
        // C_InitToken cannot be undone through PKCS#11: the token stays, without a user PIN.
        ProxyCase{"InitPinFails",
                  {{"ZTFAULT_FAIL", "C_InitPIN:1:0x30"}},
                  "zt: error 0x30 (C_InitPIN: CKR_DEVICE_ERROR): Ошибка при обращении к устройству или слоту\n",
                  {"faulty"}}),
    CaseName());

}  // namespace
}  // namespace zt::test
