// The bash completion installed with zt: subcommands, actions, options and values.
#include <cstdlib>

#include "e2e_fixture.h"

namespace zt::test {
namespace {

// The completions bash offers for the words typed so far (the last one being completed).
std::string Complete(const std::string& directory, const std::string& line,
                     const EnvironmentChanges& environment = {}) {
  const std::string script = std::string("source '") + ZT_TEST_SOURCE_DIR + "/../tools/zt/zt-completion.bash'\n" +
                             "COMP_WORDS=(" + line + ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n" +
                             "_init_completion() { return 1; }\n_zt\nprintf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
  const ToolResult result = RunProgram(directory, {"bash", "-c", script}, environment);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  return result.out;
}

TEST_F(ZtTest, BashCompletionOffersSubcommandsActionsOptionsAndKinds) {
  const struct {
    const char* line;
    const char* offered;
  } cases[] = {
      {"zt c", "cert\ncontainer\n"},
      {"zt cert ''", "--help\nget\ninstall\ninstall-batch\nshow\n"},
      {"zt --token T container l", "list\n"},
      {"zt container delete --y", "--yes\n"},
      {"zt request create --kind ''", "entrepreneur\norganisation\nperson\n"},
      {"zt request create --no", "--no-check\n"},
      {"zt pin u", "unblock\n"},
      {"zt dump --j", "--json\n"},
      {"zt token list --to", "--token\n"},
      {"zt cert install --t", "--templates\n--token\n"},
      {"zt cert install --templates s", "specified\nstandard\n"},
      {"zt cert install --r", "--replace\n"},
      {"zt container create --key-algorithm gost2012-", "gost2012-256\ngost2012-512\n"},
      {"zt request create --sub", "--subject-rules\n"},
      {"zt request b", "batch\n"},
      {"zt request ch", "check\n"},
      {"zt rep", "report\n"},
      {"zt request r", "renew\n"},
      {"zt request renew --wi", "--within\n"},
      {"zt report --e", "--expiring\n"},
      {"zt request check --j", "--json\n"},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(Complete(store_->Directory(), testCase.line), testCase.offered) << testCase.line;
  }
}

TEST_F(ZtTest, BashCompletionOffersHelpOnceAndKeepsAFileNameWithABlankWhole) {
  const std::string offered = Complete(store_->Directory(), "zt ''");
  EXPECT_EQ(offered.find("--help\n"), offered.rfind("--help\n")) << offered;
  WriteFile(File("issued by CA.cer"), "x");
  EXPECT_EQ(Complete(store_->Directory(), "zt cert install iss"), "issued by CA.cer\n");
  EXPECT_EQ(Complete(store_->Directory(), "zt request create --out iss"), "issued by CA.cer\n");
}

// Container names come from zt itself, and only when a PIN is given: a wrong default PIN
// would count towards the lock at every press of Tab.
TEST_F(ZtTest, BashCompletionOffersContainerNamesWhereANameIsExpected) {
  ASSERT_EQ(Zt({"container", "create", "alpha"}).exitStatus, 0);
  ASSERT_EQ(Zt({"container", "create", "beta"}).exitStatus, 0);
  WriteFile(File("pin"), std::string(kDefaultUserPin) + "\n");
  const std::string toolFolder = ToolPath().substr(0, ToolPath().rfind('/'));
  const EnvironmentChanges withPin = {{"ZT_PIN", kDefaultUserPin}, {"PATH", toolFolder + ":" + std::getenv("PATH")}};
  const EnvironmentChanges withoutPin = {{"PATH", toolFolder + ":" + std::getenv("PATH")}};
  EXPECT_EQ(Complete(store_->Directory(), "zt container delete ''", withPin), "alpha\nbeta\n");
  EXPECT_EQ(Complete(store_->Directory(), "zt cert get a", withPin), "alpha\n");
  EXPECT_EQ(Complete(store_->Directory(), "zt cert install x.cer b", withPin), "beta\n");
  EXPECT_EQ(Complete(store_->Directory(), "zt request create --container ''", withPin), "alpha\nbeta\n");
  EXPECT_EQ(Complete(store_->Directory(), "zt --pin-file pin container delete b", withoutPin), "beta\n");
  EXPECT_EQ(Complete(store_->Directory(), "zt container delete ''", withoutPin), "\n") << "nothing offered";
  EXPECT_EQ(CountTokenObjects(), 4);
  EXPECT_FALSE(FileExists(File("ztcore.log")));
}

}  // namespace
}  // namespace zt::test
