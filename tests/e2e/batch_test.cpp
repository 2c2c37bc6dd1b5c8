// zt request batch and zt cert install-batch: a failing row in the middle, a run
// repeated after an interruption, and the certificates of a folder installed by key.
#include <cstdio>
#include <filesystem>

#include "e2e_fixture.h"
#include "fixtures/test_ca.h"

namespace zt::test {
namespace {

constexpr const char* kBatch =
    "kind,container,surname,given-name,common-name,snils,country\n"
    "person,anna,Иванова,Анна,Иванова Анна,11223344595,RU\n"
    "person,boris,Петров,Борис,\"Петров, Борис\",11223344595,RU\n"
    "\n"
    "person,vera,Сидорова,Вера,Сидорова Вера,11223344595,RU\n";

class ZtBatchTest : public ZtTest {
 protected:
  // The second key generation (boris) fails in the module.
  ToolResult Batch(const char* fault) {
    EnvironmentChanges environment = {{"ZTFAULT_MODULE", SoftTokenPath()}};
    if (fault != nullptr) environment["ZTFAULT_FAIL"] = fault;
    return Zt({"request", "batch", File("staff.csv"), "--out-dir", File("out"), "--module", FaultProxyPath()},
              environment);
  }
};

TEST_F(ZtBatchTest, AFailedRowIsRecordedLeavesNothingAndTheRepeatedRunSkipsWhatIsDone) {
  WriteFile(File("staff.csv"), kBatch);
  const ToolResult first = Batch("C_GenerateKeyPair:2:0x30");
  EXPECT_EQ(first.exitStatus, 1) << first.err;
  const std::string firstSummary =
      "line 2 anna: done\n"
      "line 3 boris: error 0x30 (CKR_DEVICE_ERROR): Ошибка при обращении к устройству или слоту\n"
      "line 5 vera: done\n";
  EXPECT_EQ(first.out, firstSummary);
  EXPECT_EQ(FileText(File("out/summary.txt")), firstSummary);
  EXPECT_TRUE(FileExists(File("out/anna.csr")));
  EXPECT_FALSE(FileExists(File("out/boris.csr")));
  EXPECT_TRUE(FileExists(File("out/vera.csr")));
  EXPECT_EQ(CountTokenObjects(), 4) << "no key pair stays for the failed row";

  // As if the run had been interrupted after vera's key pair was made: her request is lost.
  std::remove(File("out/vera.csr").c_str());
  const ToolResult second = Batch(nullptr);
  EXPECT_EQ(second.exitStatus, 0) << second.err;
  EXPECT_EQ(second.out,
            "line 2 anna: skipped (the container and its request exist)\n"
            "line 3 boris: done\n"
            "line 5 vera: done (request for the existing container)\n");
  EXPECT_EQ(CountTokenObjects(), 6) << "one key pair per row, none twice";
  for (const char* name : {"anna", "boris", "vera"}) {
    EXPECT_EQ(FileText(File(std::string("out/") + name + ".csr")).rfind("-----BEGIN", 0), 0u) << name;
  }

  // The certification authority answers with one certificate per request.
  TestCa ca(store_->Directory());
  ASSERT_TRUE(ca.Ready()) << ca.Error();
  std::filesystem::create_directory(File("issued"));
  for (const char* name : {"anna", "vera"}) {
    const std::vector<uint8_t> der = ca.IssueFromRequest(File(std::string("out/") + name + ".csr"));
    ASSERT_FALSE(der.empty()) << ca.Error();
    WriteFile(File(std::string("issued/") + name + "-from-ca.cer"), std::string(der.begin(), der.end()));
  }
  WriteFile(File("issued/readme.txt"), "not a certificate\n");
  const ToolResult install = Zt({"cert", "install-batch", File("issued")});
  EXPECT_EQ(install.exitStatus, 0) << install.err;
  EXPECT_EQ(install.out, "anna-from-ca.cer: installed into anna\nvera-from-ca.cer: installed into vera\n");
  EXPECT_EQ(CountTokenObjects(), 8);
  const ToolResult again = Zt({"cert", "install-batch", File("issued")});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(again.out,
            "anna-from-ca.cer: skipped (container anna already holds it)\n"
            "vera-from-ca.cer: skipped (container vera already holds it)\n");
  EXPECT_EQ(CountTokenObjects(), 8);
}

TEST_F(ZtBatchTest, RowsThatFailTheirChecksAreRecordedAndTheOthersGoOn) {
  WriteFile(File("staff.csv"),
            "kind,container,surname,given-name,common-name,snils\n"
            "person,ok,Иванова,Анна,Иванова Анна,11223344595\n"
            "person,badsnils,Петров,Борис,Петров Борис,12345678901\n"
            "company,badkind,Петров,Борис,Петров Борис,11223344595\n"
            "person,ok,Иванова,Анна,Иванова Анна,11223344595\n");
  const ToolResult result = Batch(nullptr);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out,
            "line 2 ok: done\n"
            "line 3 badsnils: invalid: --snils '12345678901' has wrong check digits\n"
            "line 4 badkind: invalid: unknown kind 'company'\n"
            "line 5 ok: invalid: the container is named on an earlier row\n");
  EXPECT_EQ(CountTokenObjects(), 2);
}

TEST_F(ZtBatchTest, ABadHeaderStopsBeforeAnyTokenWork) {
  WriteFile(File("staff.csv"), "kind,container,favourite-colour\nperson,x,blue\n");
  const ToolResult result = Batch(nullptr);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find("unknown column 'favourite-colour'"), std::string::npos) << result.err;
  EXPECT_FALSE(FileExists(File("out/summary.txt")));
}

}  // namespace
}  // namespace zt::test
