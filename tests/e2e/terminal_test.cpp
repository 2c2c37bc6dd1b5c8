// zt on a terminal: new PINs asked twice, prompts naming the token, no default offered
// at a prompt, the deletion question, and the progress of a batch.
#include <filesystem>
#include <ostream>

#include "e2e_fixture.h"

namespace zt::test {
namespace {

// Runs zt on a terminal with scripted conversations and checks what appears on the screen, what
// goes to standard output and how the program exits. ZtOnTerminal takes the arguments, the
// expected prompts with their answers and, where needed, environment changes; its outcome reports
// a missed prompt apart from the screen text. Most tests are parameterised by a case struct, then
// look at the token through the fixture to confirm that the command took effect or left things
// alone. Runs through Zt serve as the counterpart off a terminal.
const std::string kToken = kTestTokenLabel;
const std::string kSecond = "second token";

// The prompt zt shows for the PIN of a token, and the one that asks for a new PIN again.
std::string Prompt(const std::string& what, const std::string& label) { return what + " \"" + label + "\": "; }
// PromptAgain("New user PIN of token", kSecond) gives: New user PIN of token "second token", once
// more: with a space at the end. The text must match zt's wording exactly.
std::string PromptAgain(const std::string& what, const std::string& label) {
  return what + " \"" + label + "\", once more: ";
}

// One command that sets a new PIN. The test relies on the last exchange being the repetition of
// that PIN, and on check failing before the PIN is set.
struct NewPinCase {
  const char* name;
  std::vector<std::string> arguments;
  // Every prompt with a matching answer; the new PIN is asked twice, last.
  std::vector<TerminalExchange> conversation;
  // A zt run that succeeds only once the new PINs are set.
  std::vector<std::string> check;
  EnvironmentChanges checkEnvironment;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const NewPinCase& testCase, std::ostream* out) { *out << testCase.name; }

class ZtNewPinOnTerminalTest : public ZtTest, public ::testing::WithParamInterface<NewPinCase> {};

// Runs the same command twice on one token: first with a mismatch, then with the full
// conversation. The second run starts from the state the first left, so it also shows that the
// refusal did not spoil anything the command needs.
TEST_P(ZtNewPinOnTerminalTest, TwoDifferentAnswersAreRefusedAndTwoEqualOnesSetThePin) {
  const NewPinCase& testCase = GetParam();
  std::vector<TerminalExchange> mismatched = testCase.conversation;
  // Only the repetition changes. For PinChange the new PIN is 77778888 and its repetition
  // 9999999999, so the current PIN is still answered correctly and the difference alone causes the
  // refusal.
  mismatched.back().typed = "9999999999";
  const TerminalOutcome refused = ZtOnTerminal(testCase.arguments, mismatched);
  EXPECT_EQ(refused.missed, "") << refused.screen;
  EXPECT_EQ(refused.exitStatus, 2) << refused.screen;
  EXPECT_NE(refused.screen.find("zt: the two PINs entered differ"), std::string::npos) << refused.screen;
  EXPECT_EQ(refused.out, "");
  // The check is tried before the PIN exists as well as after, so its later success can be put
  // down to the accepted run.
  EXPECT_NE(Zt(testCase.check, testCase.checkEnvironment).exitStatus, 0) << "nothing was set";
  EXPECT_EQ(CountTokenObjects(kDefaultUserPin), 0) << "the token in use keeps its PIN";

  const TerminalOutcome accepted = ZtOnTerminal(testCase.arguments, testCase.conversation);
  EXPECT_EQ(accepted.missed, "") << accepted.screen;
  // An assertion that stops the test, because the echo search and the final check mean something
  // only after a successful run.
  ASSERT_EQ(accepted.exitStatus, 0) << accepted.screen;
  EXPECT_NE(accepted.out, "");
  // Covers every answer, the current PIN included. Answers here must not be empty or occur in a
  // prompt: an empty string is found at position 0 of any screen and would look like an echo.
  for (const auto& exchange : testCase.conversation) {
    EXPECT_EQ(accepted.screen.find(exchange.typed), std::string::npos) << "echoed: " << accepted.screen;
  }
  const ToolResult check = Zt(testCase.check, testCase.checkEnvironment);
  EXPECT_EQ(check.exitStatus, 0) << check.err;
}

// In TokenInit the SO PIN pair comes first and the user PIN pair last, so the altered answer falls
// in the second pair, after the SO PIN has been entered twice alike. Its check unblocks the new
// token with SO PIN 11112222. The other two cases check by listing containers with the new user
// PIN.
INSTANTIATE_TEST_SUITE_P(Commands, ZtNewPinOnTerminalTest,
                         ::testing::Values(
                             // On the free slot, behind the token in use.
                             NewPinCase{"TokenInit",
                                        {"token", "init", "--label", kSecond},
                                        {{Prompt("SO PIN of the new token", kSecond), "11112222"},
                                         {PromptAgain("SO PIN of the new token", kSecond), "11112222"},
                                         {Prompt("User PIN of the new token", kSecond), "33334444"},
                                         {PromptAgain("User PIN of the new token", kSecond), "33334444"}},
                                        {"pin", "unblock", "--token", kSecond},
                                        {{"ZT_SO_PIN", "11112222"}, {"ZT_NEW_PIN", "55556666"}}},
                             NewPinCase{"PinChange",
                                        {"pin", "change"},
                                        {{Prompt("User PIN of token", kToken), kDefaultUserPin},
                                         {Prompt("New user PIN of token", kToken), "77778888"},
                                         {PromptAgain("New user PIN of token", kToken), "77778888"}},
                                        {"container", "list"},
                                        {{"ZT_PIN", "77778888"}}},
                             NewPinCase{"PinUnblock",
                                        {"pin", "unblock"},
                                        {{Prompt("SO PIN of token", kToken), kDefaultSoPin},
                                         {Prompt("New user PIN of token", kToken), "12121212"},
                                         {PromptAgain("New user PIN of token", kToken), "12121212"}},
                                        {"container", "list"},
                                        {{"ZT_PIN", "12121212"}}}),
                         CaseName());

// One command that asks for the user PIN, with the token label its prompt must show. The exit
// status defaults to 0; cases that find nothing to work on set 1.
struct PromptCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string label;  // of the token the prompt must name
  int exitStatus = 0;
};
void PrintTo(const PromptCase& testCase, std::ostream* out) { *out << testCase.name; }

class ZtPromptNamesTheTokenTest : public ZtTest, public ::testing::WithParamInterface<PromptCase> {};

// Every input that some case needs is prepared for all of them, so the cases differ only in
// arguments, label and exit status.
TEST_P(ZtPromptNamesTheTokenTest, AndTheAnswerIsTheUserPin) {
  // With two tokens present the label in the prompt matters: commands without --token must name
  // kToken, those with it kSecond.
  store_->AddToken(kSecond);
  WriteFile(File("one.csv"),
            "kind,container,surname,given-name,common-name,snils,country\n"
            "person,anna,Иванова,Анна,Иванова Анна,11223344595,RU\n");
  // A certificate that fits no container, so that install-batch has something to look for.
  std::filesystem::create_directory(File("issued"));
  // Makes a throwaway self-signed certificate; -nodes leaves its key unencrypted, so openssl does
  // not stop to ask for a passphrase.
  ASSERT_EQ(RunProgram(store_->Directory(),
                       {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", File("issued/.key"), "-subj", "/CN=nobody", "-out", File("issued/x.pem")})
                .exitStatus,
            0);
  // A single exchange is scripted, and its prompt includes the label. A prompt naming the other
  // token would not match and would show up in missed.
  const TerminalOutcome result =
      ZtOnTerminal(GetParam().arguments, {{Prompt("User PIN of token", GetParam().label), kDefaultUserPin}});
  EXPECT_EQ(result.missed, "") << result.screen;
  EXPECT_EQ(result.exitStatus, GetParam().exitStatus) << result.screen;
}

// The last two cases expect 1, yet they still need the prompt: the PIN is accepted first, then no
// matching container is found.
INSTANTIATE_TEST_SUITE_P(
    Commands, ZtPromptNamesTheTokenTest,
    ::testing::Values(PromptCase{"ContainerCreate", {"container", "create", "c"}, kToken},
                      PromptCase{
                          "ContainerCreateOnTheChosenToken", {"container", "create", "--token", kSecond, "c"}, kSecond},
                      PromptCase{"ContainerList", {"container", "list"}, kToken},
                      PromptCase{"ContainerListOnTheChosenToken", {"container", "list", "--token", kSecond}, kSecond},
                      PromptCase{"RequestBatch", {"request", "batch", "one.csv", "--out-dir", "out"}, kToken},
                      PromptCase{"RequestBatchOnTheChosenToken",
                                 {"request", "batch", "one.csv", "--out-dir", "out", "--token", kSecond},
                                 kSecond},
                      PromptCase{"CertificateInstallBatch", {"cert", "install-batch", "issued"}, kToken, 1},
                      // The PIN is asked before the container is looked for.
                      PromptCase{"CertificateShow", {"cert", "show", "absent"}, kToken, 1}),
    CaseName());

// One command and its conversation up to the empty answer, which has to end the run.
struct EmptyAnswerCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<TerminalExchange> conversation;  // the last answer is empty
};
void PrintTo(const EmptyAnswerCase& testCase, std::ostream* out) { *out << testCase.name; }

class ZtEmptyAnswerTest : public ZtTest, public ::testing::WithParamInterface<EmptyAnswerCase> {};

// Off a terminal the defaults apply (the other tests run so); a prompt offers none,
// since a wrong try would count towards the lock.
TEST_P(ZtEmptyAnswerTest, IsRefusedBeforeTheTokenIsTouched) {
  // An empty answer ends with status 2, the same as two differing PINs, but with its own message
  // on the screen.
  const TerminalOutcome result = ZtOnTerminal(GetParam().arguments, GetParam().conversation);
  EXPECT_EQ(result.missed, "") << result.screen;
  EXPECT_EQ(result.exitStatus, 2) << result.screen;
  EXPECT_NE(result.screen.find("zt: no PIN entered"), std::string::npos) << result.screen;
  EXPECT_EQ(result.out, "");
  // Together these two checks cover the cases' possible effects on the token store: no container
  // was created, and token init did not initialise a second token.
  EXPECT_EQ(CountTokenObjects(), 0);
  EXPECT_EQ(InitialisedTokenLabels(), std::vector<std::string>{kToken});
}

// UserPin and SoPin leave an existing PIN empty, the other two a new one. NewUserPin first answers
// the current PIN correctly, so the refusal comes from the second prompt; no "once more" prompt is
// scripted, as the first empty entry already ends the run.
INSTANTIATE_TEST_SUITE_P(
    Prompts, ZtEmptyAnswerTest,
    ::testing::Values(
        EmptyAnswerCase{"UserPin", {"container", "create", "c"}, {{Prompt("User PIN of token", kToken), ""}}},
        EmptyAnswerCase{"SoPin", {"pin", "unblock"}, {{Prompt("SO PIN of token", kToken), ""}}},
        EmptyAnswerCase{
            "NewSoPin", {"token", "init", "--label", kSecond}, {{Prompt("SO PIN of the new token", kSecond), ""}}},
        EmptyAnswerCase{
            "NewUserPin",
            {"pin", "change"},
            {{Prompt("User PIN of token", kToken), kDefaultUserPin}, {Prompt("New user PIN of token", kToken), ""}}}),
    CaseName());

TEST_F(ZtTest, PinsFromTheEnvironmentOrAFileLeaveNoPromptOnATerminal) {
  // The file ends in a newline that is not part of the PIN, so reading it must drop the line end
  // for the login to succeed.
  WriteFile(File("user.pin"), std::string(kDefaultUserPin) + "\n");
  const TerminalOutcome fromEnvironment = ZtOnTerminal({"container", "create", "a"}, {}, {{"ZT_PIN", kDefaultUserPin}});
  EXPECT_EQ(fromEnvironment.exitStatus, 0) << fromEnvironment.screen;
  // An empty screen is stricter than an empty conversation: it rules out notices and warnings as
  // well as prompts.
  EXPECT_EQ(fromEnvironment.screen, "");
  const TerminalOutcome fromFile = ZtOnTerminal({"container", "create", "--pin-file", File("user.pin"), "b"}, {});
  EXPECT_EQ(fromFile.exitStatus, 0) << fromFile.screen;
  EXPECT_EQ(fromFile.screen, "");
  // Two containers, a and b, with two objects each.
  EXPECT_EQ(CountTokenObjects(), 4);
}

// An answer to the deletion question and whether it must delete the container.
struct DeletionCase {
  const char* name;
  std::string answer;
  bool deleted;
};
void PrintTo(const DeletionCase& testCase, std::ostream* out) { *out << testCase.name; }

class ZtDeletionQuestionTest : public ZtTest, public ::testing::WithParamInterface<DeletionCase> {};

// The container is made off the terminal, where the default PIN applies, so the scripted
// conversation holds just the PIN prompt and the question that follows it.
TEST_P(ZtDeletionQuestionTest, OnlyAYesDeletes) {
  ASSERT_EQ(Zt({"container", "create", "a"}).exitStatus, 0);
  // The raw strings keep the quotes around both names unescaped. The question ends in "? [y/N] "
  // with a trailing space, which is part of the expected text.
  const TerminalOutcome result =
      ZtOnTerminal({"container", "delete", "a"},
                   {{Prompt("User PIN of token", kToken), kDefaultUserPin},
                    {R"(Delete container "a" (key pair and certificate) from token ")" + kToken + R"("? [y/N] )",
                     GetParam().answer}});
  EXPECT_EQ(result.missed, "") << result.screen;
  // Standard output carries the name of a deleted container and stays empty otherwise. A refusal
  // is status 1 with a message on the screen, and both objects of the container remain.
  if (GetParam().deleted) {
    EXPECT_EQ(result.exitStatus, 0) << result.screen;
    EXPECT_EQ(result.out, "a\n");
    EXPECT_EQ(CountTokenObjects(), 0);
  } else {
    EXPECT_EQ(result.exitStatus, 1) << result.screen;
    EXPECT_NE(result.screen.find("zt: nothing deleted"), std::string::npos) << result.screen;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(CountTokenObjects(), 2);
  }
}

// Empty must count as no, as the capital N in the prompt promises, and so must a word like
// "delete" that merely sounds like consent.
INSTANTIATE_TEST_SUITE_P(Answers, ZtDeletionQuestionTest,
                         ::testing::Values(DeletionCase{"No", "n", false}, DeletionCase{"Empty", "", false},
                                           DeletionCase{"Other", "delete", false}, DeletionCase{"Y", "y", true},
                                           DeletionCase{"Yes", "yes", true}),
                         CaseName());

// The PIN comes from the environment, so the question is the one thing left that could appear on
// the screen; --yes must suppress it.
TEST_F(ZtTest, YesDeletesWithoutAQuestionOnATerminal) {
  ASSERT_EQ(Zt({"container", "create", "a"}).exitStatus, 0);
  const TerminalOutcome result = ZtOnTerminal({"container", "delete", "--yes", "a"}, {}, {{"ZT_PIN", kDefaultUserPin}});
  EXPECT_EQ(result.exitStatus, 0) << result.screen;
  EXPECT_EQ(result.screen, "");
  EXPECT_EQ(result.out, "a\n");
  EXPECT_EQ(CountTokenObjects(), 0);
}

TEST_F(ZtTest, RequestBatchShowsItsProgressOnlyOnATerminal) {
  // Each run makes containers of its own.
  auto writeBatch = [this](const std::string& file, const std::string& first, const std::string& second) {
    WriteFile(File(file),
              "kind,container,surname,given-name,common-name,snils,country\n"
              "person," +
                  first +
                  ",Иванова,Анна,Иванова Анна,11223344595,RU\n"
                  "person," +
                  second + ",Петров,Борис,Петров Борис,11223344595,RU\n");
  };
  writeBatch("shown.csv", "anna", "boris");
  writeBatch("quiet.csv", "vera", "gleb");
  const TerminalOutcome shown = ZtOnTerminal({"request", "batch", "shown.csv", "--out-dir", "shown"},
                                             {{Prompt("User PIN of token", kToken), kDefaultUserPin}});
  EXPECT_EQ(shown.exitStatus, 0) << shown.screen;
  // Results go to standard output, apart from the progress on the screen, so this text has the
  // same form as in the run off a terminal.
  EXPECT_EQ(shown.out, "line 2 anna: done\nline 3 boris: done\n");
  // Drops the PIN prompt and the line break that follows the answer, leaving just the progress
  // output to compare.
  const std::string afterPrompt = shown.screen.substr(shown.screen.find("\r\n") + 2);
  EXPECT_EQ(afterPrompt, "\r\033[K[1/2] line 2 anna\r\033[K\r\033[K[2/2] line 3 boris\r\033[K\r\033[K") << afterPrompt;

  // Off a terminal the PIN default applies and no prompt is scripted. Standard error must stay
  // empty, which shows that the progress is left out entirely, erase sequences included.
  const ToolResult quiet = Zt({"request", "batch", "quiet.csv", "--out-dir", "quiet"});
  EXPECT_EQ(quiet.exitStatus, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "line 2 vera: done\nline 3 gleb: done\n");
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace zt::test
