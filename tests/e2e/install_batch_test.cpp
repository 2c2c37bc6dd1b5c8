// zt cert install-batch beyond the whole batch: a folder with nothing to install.
#include <filesystem>

#include "e2e_fixture.h"

namespace zt::test {
namespace {

TEST_F(ZtTest, InstallBatchOnAFolderWithoutCertificatesSaysSoAndExitsWithOne) {
  std::filesystem::create_directory(File("issued"));
  for (const bool withOtherFiles : {false, true}) {
    if (withOtherFiles) WriteFile(File("issued/readme.txt"), "not a certificate\n");
    const ToolResult result = Zt({"cert", "install-batch", File("issued")}, {{"ZT_PIN", "0000000000"}});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              "zt: " + File("issued") + " holds no certificate file (DER, base64 or PEM): nothing installed\n");
    EXPECT_EQ(result.out, "");
  }
  const ToolResult tokens = Zt({"token", "list"});
  EXPECT_EQ(tokens.out.find("count low"), std::string::npos) << "no PIN was tried: " << tokens.out;
  EXPECT_FALSE(FileExists(File("issued/install-summary.txt")));
}

}  // namespace
}  // namespace zt::test
