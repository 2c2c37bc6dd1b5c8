// What zt writes into a folder another user can write to, and what it reads: a planted
// link is refused and its target kept, a certificate is written whole or not at all, and
// only regular files within their limit are read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "e2e_fixture.h"
#include "fixtures/test_ca.h"

namespace zt::test {
namespace {

// Sets up hostile or awkward paths in the test's store directory, runs zt against them, and then
// inspects both the message and what is left on disk. The write tests plant a link or a FIFO where
// zt is about to create a file and check that the link's target and the token's objects are
// unchanged. The certificate tests share a SetUp that installs one large certificate in container
// "me", which they then export, renew or pad. The last test turns to input files of the wrong type
// or size.
constexpr const char* kOneRow =
    "kind,container,surname,given-name,common-name,snils\n"
    "person,anna,Иванова,Анна,Иванова Анна,11223344595\n";

constexpr const char* kVictimText = "export PATH=/usr/bin\n";

// The names in a folder.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // directory_iterator returns entries in no particular order, so they are sorted to make the
  // comparison with an expected list stable.
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh folder with a symbolic link at the name in it to the victim, a file of kVictimText.
void PlantLink(const std::string& folder, const std::string& name, const std::string& victim) {
  // remove_all deletes a symbolic link itself and does not follow it, so clearing the folder from
  // the previous case leaves the victim alone. The victim is rewritten below anyway, so each case
  // starts from the same text.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  WriteFile(victim, kVictimText);
  std::filesystem::create_symlink(victim, folder + "/" + name);
}

TEST_F(ZtTest, APlantedLinkWhereZtWritesIsRefusedAndItsTargetKept) {
  // Every command here writes under out/, and link is the exact name it would write there. A new
  // command that writes files can be covered by adding a row.
  const struct {
    const char* what;
    const char* link;  // under out/
    std::vector<std::string> command;
    int exitStatus;
  } cases[] = {
      {"request batch summary", "summary.txt", {"request", "batch", "staff.csv", "--out-dir", "out"}, 1},
      {"request", "anna.csr", {"request", "batch", "staff.csv", "--out-dir", "out"}, 1},
      {"install-batch summary", "install-summary.txt", {"cert", "install-batch", "out"}, 1},
      {"request create", "mine.csr",
       {"request", "create", "--kind", "person", "--container", "mine", "--out", "out/mine.csr", "--surname", "Иванова",
        "--given-name", "Анна", "--common-name", "Иванова Анна", "--snils", "11223344595"},
       1},
  };
  WriteFile(File("staff.csv"), kOneRow);
  for (const auto& c : cases) {
    PlantLink(File("out"), c.link, File("victim"));
    const ToolResult result = Zt(c.command);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.what << ": " << result.err;
    // Both streams are searched because the refusal may be reported as a result line on standard
    // output or as an error on standard error, depending on the command.
    EXPECT_NE((result.out + result.err).find(std::string(c.link) + ": it is a symbolic link"), std::string::npos)
        << c.what << ": " << result.out << result.err;
    EXPECT_EQ(FileText(File("victim")), kVictimText) << c.what;
    // The link must still be a link: replacing it with a regular file would keep the victim intact
    // but would still count as writing there.
    EXPECT_TRUE(std::filesystem::is_symlink(File(std::string("out/") + c.link))) << c.what;
  }
  // This is checked once after the loop, so a key pair left by any of the cases shows up. The
  // fixture's token starts without objects.
  EXPECT_EQ(CountTokenObjects(), 0) << "no container was made for a request that could not be written";
}

// Opening a FIFO for writing normally blocks until a reader appears, and there is none here, so a
// zt that simply opened the path would hang instead of failing.
TEST_F(ZtTest, AFifoWhereZtWritesIsRefusedAtOnce) {
  std::filesystem::create_directory(File("out"));
  ASSERT_EQ(mkfifo(File("out/summary.txt").c_str(), 0600), 0);
  WriteFile(File("staff.csv"), kOneRow);
  const ToolResult result = Zt({"request", "batch", "staff.csv", "--out-dir", "out"});
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_NE(result.err.find("summary.txt: it is not a regular file"), std::string::npos) << result.err;
}

class ZtCertificateFileTest : public ZtTest {
 protected:
  // A container "me" holding a certificate from a throw-away CA, made large by a
  // comment of 48 KiB.
  void SetUp() override {
    const ToolResult request = Zt({"request", "create", "--kind", "person", "--container", "me", "--out",
                                   File("me.csr"), "--surname", "Иванов", "--given-name", "Иван", "--common-name",
                                   "Иванов Иван", "--snils", "11223344595"});
    ASSERT_EQ(request.exitStatus, 0) << request.err;
    TestCa ca(store_->Directory());
    ASSERT_TRUE(ca.Ready()) << ca.Error();
    // 48 << 10 is 49152 bytes of comment. Base64 turns 3 bytes into 4 characters, so the PEM form
    // needs more than 65536 characters, which is already more than the 64 KiB file system used
    // below can hold.
    WriteFile(File("comment.ext"), "nsComment = " + std::string(48 << 10, 'c') + "\n");
    const std::vector<uint8_t> der = ca.IssueFromRequest(File("me.csr"), File("comment.ext"));
    ASSERT_FALSE(der.empty()) << ca.Error();
    certificate_.assign(der.begin(), der.end());
    WriteFile(File("me.cer"), certificate_);
    const ToolResult install = Zt({"cert", "install", File("me.cer"), "me"});
    ASSERT_EQ(install.exitStatus, 0) << install.err;
    std::filesystem::create_directory(File("certs"));
  }

  // zt cert get into certs/, a full file system of its own (a tmpfs in a mount namespace
  // of a user namespace) that holds an old, small certs/me.pem: what the script prints
  // ("exit=N", the folder's names and the file's first bytes); "" when no such file system
  // can be had here.
  std::string CertGetOnAFullFileSystem() {
    // With sh -c, the first argument after the script becomes $0, here the path of zt. The filler
    // grows until the file system is full, and it is removed before the listing so that the names
    // show what zt left. ls -A includes dot files, so a forgotten temporary file would be seen as
    // well.
    const std::string script =
        "mount -t tmpfs -o size=64k zt-full certs || exit 99\n"
        "printf old > certs/me.pem\n"
        "cat /dev/zero > certs/filler 2>/dev/null\n"
        "\"$0\" cert get me certs/me.pem\n"
        "echo \"exit=$?\"\n"
        "rm certs/filler\n"
        "echo \"names=$(ls -A certs | tr '\\n' ' ')\"\n"
        "echo \"content=$(head -c 16 certs/me.pem)\"\n";
    const ToolResult result =
        RunProgram(store_->Directory(), {"unshare", "-rm", "sh", "-c", script, ToolPath()}, {{"LANG", "ru_RU.UTF-8"}});
    // The script ends with an echo, so a failing zt appears as "exit=N" in the output and not as
    // the script's status. A non-zero status here means that unshare or the mount (exit 99)
    // failed.
    return result.exitStatus == 0 ? result.out : "";
  }

  std::string certificate_;  // NOLINT(misc-non-private-member-variables-in-classes): DER
};

TEST_F(ZtCertificateFileTest, CertGetOnAFullDiskKeepsTheOldFileWholeAndLeavesNothingElse) {
  const std::string outcome = CertGetOnAFullFileSystem();
  if (outcome.empty()) GTEST_SKIP() << "no user and mount namespaces here for a full file system";
  EXPECT_NE(outcome.find("exit=1\n"), std::string::npos) << outcome;
  // tr turns the newline after each name into a blank, hence the blank after me.pem. Any further
  // file would add another name before the line ends.
  EXPECT_NE(outcome.find("names=me.pem \n"), std::string::npos) << outcome;
  EXPECT_NE(outcome.find("content=old\n"), std::string::npos) << outcome;

  // The tmpfs existed only inside the mount namespace, so this run sees the real certs folder,
  // still empty, and writes with room to spare.
  const ToolResult get = Zt({"cert", "get", "me", "certs/me.pem"});
  ASSERT_EQ(get.exitStatus, 0) << get.err;
  EXPECT_EQ(FileText(File("certs/me.pem")).rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
  EXPECT_EQ(FolderNames(File("certs")), std::vector<std::string>{"me.pem"});
}

TEST_F(ZtCertificateFileTest, RenewalsRefuseAPlantedLinkAndKeepItsTarget) {
  const struct {
    const char* what;
    const char* link;  // under out/
    std::vector<std::string> command;
  } cases[] = {
      {"renew --batch summary", "summary.txt", {"request", "renew", "--batch", "--out-dir", "out"}},
      {"renew request", "me2.csr", {"request", "renew", "me", "--container", "me2", "--out", "out/me2.csr"}},
      {"cert get", "me.pem", {"cert", "get", "me", "out/me.pem"}},
  };
  // SetUp has already stored a key pair and a certificate, so the count is compared with this
  // baseline and not with zero.
  const int objects = CountTokenObjects();
  for (const auto& c : cases) {
    PlantLink(File("out"), c.link, File("victim"));
    const ToolResult result = Zt(c.command);
    EXPECT_EQ(result.exitStatus, 1) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(std::string(c.link) + ": it is a symbolic link"), std::string::npos)
        << c.what << ": " << result.err;
    EXPECT_EQ(FileText(File("victim")), kVictimText) << c.what;
  }
  EXPECT_EQ(CountTokenObjects(), objects) << "no container was made for a request that could not be written";
}

TEST_F(ZtCertificateFileTest, CertGetKeepsTheModeOfTheFileItReplaces) {
  WriteFile(File("certs/me.pem"), "old");
  // Mode 0640 differs from the usual 0644 and 0600, so a file created afresh with a common default
  // would be noticed.
  ASSERT_EQ(chmod(File("certs/me.pem").c_str(), 0640), 0);
  const ToolResult get = Zt({"cert", "get", "me", "certs/me.pem"});
  ASSERT_EQ(get.exitStatus, 0) << get.err;
  struct stat status {};
  ASSERT_EQ(stat(File("certs/me.pem").c_str(), &status), 0);
  // st_mode also holds the file type; the mask 07777 keeps just the permission, set-id and sticky
  // bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(ZtCertificateFileTest, OnlyRegularFilesWithinTheirLimitAreRead) {
  ASSERT_EQ(mkfifo(File("fifo").c_str(), 0600), 0);
  // A certificate padded past 1 MiB, and a CSV past 16 MiB: both parse, and are refused.
  WriteFile(File("padded.pem"), certificate_ + std::string((1 << 20) + 1 - certificate_.size(), '\n'));
  // 16u << 20 is 16777216. Whole rows are added until the size first exceeds that, so the file
  // stays well-formed CSV and its size is the only reason to refuse it.
  std::string rows = "kind,container,surname\n";
  while (rows.size() <= (16u << 20)) rows += "person,x,Иванова\n";
  WriteFile(File("large.csv"), rows);
  // The same few inputs go through different readers: the FIFO would block a plain open for
  // reading, /dev/zero would never end, and padded.pem is 1048577 bytes, one more than 1 MiB.
  const struct {
    std::vector<std::string> command;
    std::string message;
  } cases[] = {
      {{"cert", "show", "/dev/null"}, "the certificate: cannot read /dev/null: it is not a regular file"},
      {{"cert", "show", "fifo"}, "the certificate: cannot read fifo: it is not a regular file"},
      {{"cert", "show", "padded.pem"}, "the certificate: padded.pem is larger than 1 MiB"},
      {{"cert", "install", "fifo", "me"}, ""},
      {{"request", "batch", "fifo", "--out-dir", "out"}, "the batch file: cannot read fifo: it is not a regular file"},
      {{"request", "batch", "/dev/zero", "--out-dir", "out"},
       "the batch file: cannot read /dev/zero: it is not a regular file"},
      {{"request", "batch", "large.csv", "--out-dir", "out"}, "the batch file: large.csv is larger than 16 MiB"},
      {{"request", "create", "--kind", "person", "--container", "x", "--out", "x.csr", "--fields", "fifo"},
       "--fields: cannot read fifo: it is not a regular file"},
      {{"request", "create", "--kind", "person", "--container", "x", "--out", "x.csr", "--fields", "padded.pem"},
       "--fields: padded.pem is larger than 1 MiB"},
      {{"cert", "show", "--pin-file", "fifo", "me"}, "--pin-file: cannot read fifo: not a regular file"},
      {{"request", "check", "fifo"}, "the request: cannot read fifo: it is not a regular file"},
      {{"request", "check", "padded.pem"}, "the request: padded.pem is larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    const ToolResult result = Zt(c.command);
    EXPECT_NE(result.exitStatus, 0) << c.command[1] << " " << c.command.back();
    EXPECT_NE(ZtMessage(result.err).find(c.message), std::string::npos) << result.err;
  }
  // A batch whose input is refused must stop before it writes a summary.
  EXPECT_FALSE(FileExists(File("out/summary.txt")));
}

}  // namespace
}  // namespace zt::test
