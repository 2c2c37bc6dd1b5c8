// The bash completion installed with zt: subcommands, actions, options and values.
#include "e2e_fixture.h"

namespace zt::test {
namespace {

// The completions bash offers for the words typed so far (the last one being completed).
std::string Complete(const std::string& directory, const std::string& line) {
  const std::string script = std::string("source '") + ZT_TEST_SOURCE_DIR + "/../tools/zt/zt-completion.bash'\n" +
                             "COMP_WORDS=(" + line + ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n" +
                             "_init_completion() { return 1; }\n_zt\nprintf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
  const ToolResult result = RunProgram(directory, {"bash", "-c", script});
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
      {"zt token list --t", "--token\n"},
      {"zt container create --key-algorithm gost2012-", "gost2012-256\ngost2012-512\n"},
      {"zt request create --sub", "--subject-rules\n"},
      {"zt request b", "batch\n"},
      {"zt request ch", "check\n"},
      {"zt rep", "report\n"},
      {"zt report --e", "--expiring\n"},
      {"zt request check --j", "--json\n"},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(Complete(store_->Directory(), testCase.line), testCase.offered) << testCase.line;
  }
}

}  // namespace
}  // namespace zt::test
