// Interoperability as a user would try it: OpenSC's pkcs11-tool initialises a token and
// its PIN, lists slots, mechanisms and objects, generates GOST key pairs (2001 and every
// 2012 key type it knows), signs and verifies. Under sanitizer builds pkcs11-tool runs with the ASan runtime preloaded.
#include <initializer_list>
#include <string>
#include <string_view>

#include "softtoken_fixture.h"

namespace zt::test {
namespace {

class SoftTokenWithPkcs11Tool : public ::testing::Test {
 public:
  static CommandResult Tool(const std::string& arguments) {
    std::string command = ModuleLoaderEnvironment() + "pkcs11-tool --module " + SoftTokenPath() + " " + arguments;
    CommandResult result = RunCommand(command);
    EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
    return result;
  }

  FreshTokenStore store_{false};
};

// The parts one after the other.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined += part;
  return joined;
}

void ExpectContains(const CommandResult& result, std::initializer_list<const char*> texts) {
  for (const char* text : texts)
    EXPECT_NE(result.output.find(text), std::string::npos) << text << "\n" << result.output;
}

TEST_F(SoftTokenWithPkcs11Tool, InitialiseGenerateListSignAndVerify) {
  if (RunCommand("command -v pkcs11-tool").status != 0) GTEST_SKIP() << "pkcs11-tool is not installed";
  const std::string token = " --token-label 'tool token'";
  const std::string login = token + " --login --pin 11223344";
  Tool("--init-token --label 'tool token' --so-pin 87654321");
  Tool("--init-pin --login --login-type so --so-pin 87654321 --pin 11223344" + token);
  ExpectContains(Tool("-L"), {"token label        : tool token", "PIN initialized", "token state:   uninitialized"});
  ExpectContains(Tool("-M" + token), {"GOSTR3410-KEY-PAIR-GEN", "GOSTR3410-WITH-GOSTR3411", "GOSTR3411, digest"});
  ExpectContains(Tool("--keypairgen --key-type GOSTR3410:A --label tool-key --id 0a0b" + login),
                 {"Private Key Object; GOSTR3410", "06072a850302022301", "never extractable"});
  ExpectContains(Tool("-O" + login),
                 {"Private Key Object; GOSTR3410", "Public Key Object; GOSTR3410", "ID:         0a0b"});
  CommandResult publicOnly = Tool("-O" + token);
  EXPECT_EQ(publicOnly.output.find("Private Key Object"), std::string::npos) << publicOnly.output;

  WriteFile(store_.File("digest"), Bytes(32, 0x42));
  WriteFile(store_.File("message"), ToBytes("signed through pkcs11-tool"));
  struct Case {
    const char* mechanism;
    const char* input;
  };
  for (const Case& c : {Case{"GOSTR3410", "digest"}, Case{"GOSTR3410-WITH-GOSTR3411", "message"}}) {
    std::string files = Join({" -i ", store_.File(c.input), " "});
    Tool(Join({"--sign -m ", c.mechanism, " --id 0a0b", files, "-o ", store_.File("signature"), login}));
    EXPECT_EQ(ReadFile(store_.File("signature")).size(), 64u) << c.mechanism;
    ExpectContains(Tool(Join({"--verify -m ", c.mechanism, " --id 0a0b", files, "--signature-file ",
                              store_.File("signature"), login})),
                   {"Signature is valid"});
  }
}

// pkcs11-tool's 2012 key types: "-2012-256:A" sends TC26 256 A, ":B" to ":D" the CryptoPro
// sets, "-2012-512:A" to ":C" the TC26 512-bit sets with CKM_GOSTR3410_512_KEY_PAIR_GEN.
TEST_F(SoftTokenWithPkcs11Tool, Gost2012KeysGenerateSignAndVerify) {
  if (RunCommand("command -v pkcs11-tool").status != 0) GTEST_SKIP() << "pkcs11-tool is not installed";
  const std::string token = " --token-label 'tool token'";
  const std::string login = token + " --login --pin 11223344";
  Tool("--init-token --label 'tool token' --so-pin 87654321");
  Tool("--init-pin --login --login-type so --so-pin 87654321 --pin 11223344" + token);
  ExpectContains(Tool("-M" + token), {"GOSTR3410-512-KEY-PAIR-GEN, keySize={512,512}, generate_key_pair",
                                      "GOSTR3410-WITH-GOSTR3411-12-256, keySize={256,256}, sign, verify",
                                      "GOSTR3410-WITH-GOSTR3411-12-512, keySize={512,512}, sign, verify",
                                      "GOSTR3411-12-256, digest", "GOSTR3411-12-512, digest"});
  struct Case {
    const char* keyType;
    const char* id;
    const char* paramsOid;  // as pkcs11-tool prints CKA_GOSTR3410_PARAMS
  };
  const Case cases[] = {
      {"GOSTR3410-2012-256:A", "2a", "06092a8503070102010101"},
      {"GOSTR3410-2012-256:B", "2b", "06072a850302022301"},
      {"GOSTR3410-2012-256:C", "2c", "06072a850302022302"},
      {"GOSTR3410-2012-256:D", "2d", "06072a850302022303"},
      {"GOSTR3410-2012-512:A", "5a", "06092a8503070102010201"},
      {"GOSTR3410-2012-512:B", "5b", "06092a8503070102010202"},
      {"GOSTR3410-2012-512:C", "5c", "06092a8503070102010203"},
  };
  WriteFile(store_.File("message"), ToBytes("signed with a 2012 key through pkcs11-tool"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyType);
    const bool is512 = c.keyType[15] == '5';
    const std::string keyName = is512 ? "GOSTR3410-2012-512" : "GOSTR3410-2012-256";
    ExpectContains(Tool(Join({"--keypairgen --key-type ", c.keyType, " --id ", c.id, login})),
                   {("Private Key Object; " + keyName).c_str(), c.paramsOid});
    const char* mechanism = is512 ? "GOSTR3410-WITH-GOSTR3411-12-512" : "GOSTR3410-WITH-GOSTR3411-12-256";
    std::string files = Join({" -i ", store_.File("message"), " "});
    Tool(Join({"--sign -m ", mechanism, " --id ", c.id, files, "-o ", store_.File("signature"), login}));
    EXPECT_EQ(ReadFile(store_.File("signature")).size(), is512 ? 128u : 64u);
    ExpectContains(Tool(Join({"--verify -m ", mechanism, " --id ", c.id, files, "--signature-file ",
                              store_.File("signature"), login})),
                   {"Signature is valid"});
  }
  ExpectContains(Tool("-O" + login),
                 {"Private Key Object; GOSTR3410-2012-256", "Public Key Object; GOSTR3410-2012-256",
                  "Private Key Object; GOSTR3410-2012-512", "Public Key Object; GOSTR3410-2012-512"});
}

}  // namespace
}  // namespace zt::test
