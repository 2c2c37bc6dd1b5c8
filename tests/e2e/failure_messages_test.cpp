// What zt's one failure line tells beyond the code: the store folder the software token
// cannot use, the way out of a store without a token, a container without a certificate.
#include "e2e_fixture.h"

namespace zt::test {
namespace {

// Runs zt in situations that must fail and compares the text on standard error, mostly word for
// word, so a change of wording in zt has to be repeated here. The empty-store tests start without
// an initialised token; the certificate test first makes a container. The help test is the
// exception and expects success.
TEST_F(ZtEmptyStoreTest, AStoreWithoutATokenPointsToTokenInit) {
  ExpectEachFails({{"container", "create", "c"}, {"container", "list"}},
                  "zt: error 0x8000013 (LIBR_TOKEN_NOT_DETECTED): Ошибка определения токена. No token is initialised "
                  "yet: run \"zt token init --label LABEL\" first.\n");
}

TEST_F(ZtEmptyStoreTest, AStoreFolderThatCannotBeUsedIsNamed) {
  const std::string notAFolder = File("plain-file");
  WriteFile(notAFolder, "x");
  const std::string detail = "The software token's store is " + notAFolder + " (ZTPKCS11_STORE): it is not a folder.\n";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"token", "list"}, std::vector<std::string>{"container", "create", "c"}}) {
    // The override applies to this one run of zt; the fixture's own store stays as it was.
    const ToolResult result = Zt(arguments, {{"ZTPKCS11_STORE", notAFolder}});
    EXPECT_EQ(result.exitStatus, 1) << arguments[1];
    EXPECT_TRUE(result.err.ends_with(detail)) << result.err;
    // The first newline must also be the last character. Empty text would pass this comparison
    // too, as npos equals 0 - 1, but the ends_with check above rules it out.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  }
}

TEST_F(ZtTest, CertGetTellsAContainerWithoutACertificateFromNoContainer) {
  ASSERT_EQ(Zt({"container", "create", "bare"}).exitStatus, 0);
  const ToolResult bare = Zt({"cert", "get", "bare", File("bare.pem")});
  EXPECT_EQ(bare.exitStatus, 1);
  EXPECT_EQ(bare.err, "zt: container bare holds no certificate yet (zt cert install FILE bare)\n");
  const ToolResult missing = Zt({"cert", "get", "nothing", File("nothing.pem")});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.err, "zt: error 0x8000025 (LIBR_CONTAINER_NOT_FOUND): Контейнер не найден. Container: nothing.\n");
  // The refused command must not leave an output file behind.
  EXPECT_FALSE(FileExists(File("bare.pem")));
}

TEST_F(ZtTest, HelpAlsoAnswersMinusH) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-h"}, std::vector<std::string>{"cert", "-h"},
        std::vector<std::string>{"cert", "install", "-h"}}) {
    const ToolResult result = Zt(arguments);
    EXPECT_EQ(result.exitStatus, 0) << arguments.back();
    EXPECT_EQ(result.out.rfind("Usage: zt", 0), 0u) << result.out;
  }
}

}  // namespace
}  // namespace zt::test
