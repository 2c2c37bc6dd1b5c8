// Choosing the token: a label used twice (warned at token init, refused as ambiguous by
// --token with the candidates listed), and PKCS#11 URIs for --token and --module.
#include "e2e_fixture.h"

namespace zt::test {
namespace {

// The serial number `zt token list` shows for the chosen token.
std::string SerialOf(const ToolResult& listed) {
  // Must match the listing to the last padding space, since the serial is taken from right behind
  // it. From "  token serial:       1a2b\n" the result is "1a2b".
  constexpr std::string_view kSerial = "  token serial:       ";
  const auto at = listed.out.find(kSerial);
  // Callers assert that the result is not empty, so a changed listing fails there and not in a
  // later comparison.
  if (at == std::string::npos) return "";
  const auto start = at + kSerial.size();
  // With no newline after the serial, find gives npos and substr takes the rest of the text.
  return listed.out.substr(start, listed.out.find('\n', start) - start);
}

class ZtTokenChoiceTest : public ZtTest {
 protected:
  // Runs the tool anew on each call, so the token named must be the only match at that moment.
  std::string Serial(const std::string& token) { return SerialOf(Zt({"token", "list", "--token", token})); }
};

TEST_F(ZtTokenChoiceTest, ALabelUsedTwiceIsWarnedAtInitAndRefusedAsAmbiguous) {
  // Read while the label still names one token; after the init below the same lookup would be
  // ambiguous.
  const std::string first = Serial(kTestTokenLabel);
  ASSERT_FALSE(first.empty());
  const ToolResult init = Zt({"token", "init", "--label", kTestTokenLabel});
  ASSERT_EQ(init.exitStatus, 0) << init.err;
  EXPECT_EQ(init.out, std::string(kTestTokenLabel) + "\n");
  // The warning goes to standard error only, so standard output stays the bare label for scripts.
  // The comparison is a prefix test that ends at the semicolon and leaves the advice after it
  // open.
  EXPECT_EQ(init.err.rfind("zt: warning: the label \"" + std::string(kTestTokenLabel) +
                               "\" is also the label of the token with serial " + first + ";",
                           0),
            0u)
      << init.err;

  // One command that would write and one that only reads. The element type is spelled out because
  // nested braces alone give the loop no type to deduce.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"container", "create", "c", "--token", kTestTokenLabel},
        std::vector<std::string>{"container", "list", "--token", kTestTokenLabel}}) {
    const ToolResult ambiguous = Zt(arguments);
    EXPECT_EQ(ambiguous.exitStatus, 2) << arguments[0];
    // The expected text stops after the first candidate, as the new token's serial is not known
    // here.
    EXPECT_NE(ambiguous.err.find("--token '" + std::string(kTestTokenLabel) + "' matches 2 tokens: \"" +
                                 kTestTokenLabel + "\" serial " + first + " (slot 0), "),
              std::string::npos)
        << ambiguous.err;
    EXPECT_NE(ambiguous.err.find("; choose one by its serial number\n"), std::string::npos) << ambiguous.err;
  }
  // The refused create left nothing on the token, so the two objects counted at the end come from
  // the create by serial.
  EXPECT_EQ(CountTokenObjects(), 0);
  // The serial number still chooses.
  EXPECT_EQ(Zt({"container", "create", "c", "--token", first}).exitStatus, 0);
  EXPECT_EQ(CountTokenObjects(), 2);
}

TEST_F(ZtTokenChoiceTest, APkcs11UriChoosesTheTokenAndTheModule) {
  store_->AddToken("second token");
  const std::string second = Serial("second token");
  ASSERT_FALSE(second.empty());
  // A space must be written as %20 inside a PKCS#11 URI.
  const ToolResult byLabel = Zt({"container", "create", "by-label", "--token", "pkcs11:token=second%20token"});
  ASSERT_EQ(byLabel.exitStatus, 0) << byLabel.err;
  // Here the option stands before the subcommand, and the URI has two attributes that both fit the
  // second token.
  const ToolResult bySerial =
      Zt({"--token", "pkcs11:serial=" + second + ";token=second%20token", "container", "create", "by-serial"});
  ASSERT_EQ(bySerial.exitStatus, 0) << bySerial.err;
  // The module path is a query attribute, so it follows the question mark, while token and serial
  // belong to the path part before it.
  const ToolResult listed = Zt({"container", "list", "--json", "--module", "pkcs11:?module-path=" + SoftTokenPath(),
                                "--token", "pkcs11:serial=" + second});
  ASSERT_EQ(listed.exitStatus, 0) << listed.err;
  // An empty result from CheckJson means that the expression held for the parsed output; the
  // comparison fixes the order of the names as well.
  EXPECT_EQ(CheckJson(store_->Directory(), listed.out, "[c['name'] for c in v] == ['by-label', 'by-serial']"), "")
      << listed.out;
  EXPECT_EQ(CountTokenObjects(), 0) << "the first token is untouched";

  // No --token is given: the token attribute in the module's URI has to make the choice, or the
  // first token's empty list would come back.
  const ToolResult moduleUriWithToken =
      Zt({"container", "list", "--module", "pkcs11:token=second%20token?module-path=" + SoftTokenPath()});
  EXPECT_EQ(moduleUriWithToken.exitStatus, 0) << moduleUriWithToken.err;
  EXPECT_NE(moduleUriWithToken.out.find("by-serial\n"), std::string::npos) << moduleUriWithToken.out;
}

TEST_F(ZtTokenChoiceTest, AMalformedOrForeignUriIsAUsageError) {
  // The rows cover an attribute that does not name a token, an escape with one hex digit where two
  // are needed, and a URI that lacks the part its option is about.
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"container", "list", "--token", "pkcs11:object=key"}, "not 'object'"},
      {{"container", "list", "--token", "pkcs11:token=a%2"}, "a bad %-escape"},
      {{"container", "list", "--token", "pkcs11:?module-path=/x.so"}, "names no token"},
      {{"container", "list", "--module", "pkcs11:token=x"}, "names no module"},
  };
  for (const auto& testCase : cases) {
    const ToolResult result = Zt(testCase.arguments);
    EXPECT_EQ(result.exitStatus, 2) << testCase.arguments.back();
    EXPECT_NE(result.err.find(testCase.message), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace zt::test
