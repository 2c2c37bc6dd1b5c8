// The whole job with zt as a user does it: initialise a token, make containers and
// requests, have a throw-away GOST CA issue the certificate, install it, read it back,
// dump the token.
#include <algorithm>
#include <cstdint>
#include <ostream>

#include "e2e_fixture.h"
#include "fixtures/test_ca.h"

namespace zt::test {
namespace {

// The bytes of base64 text (no line breaks inside); empty on a bad character.
std::vector<uint8_t> DecodeBase64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    const auto value = alphabet.find(c);
    if (value == std::string::npos) return {};
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if (++count == 4) {
      bytes.insert(bytes.end(),
                   {static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)});
      bits = 0;
      count = 0;
    }
  }
  if (count == 2) bytes.push_back(static_cast<uint8_t>(bits >> 4));
  if (count == 3) bytes.insert(bytes.end(), {static_cast<uint8_t>(bits >> 10), static_cast<uint8_t>(bits >> 2)});
  return bytes;
}

std::size_t CountOf(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

class ZtWholeJobTest : public ZtEmptyStoreTest {
 protected:
  void SetUp() override {
    if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
  }
};

TEST_F(ZtWholeJobTest, InitRequestIssueInstallReadBackAndDump) {
  ASSERT_EQ(Zt({"token", "init", "--label", "whole job"}).exitStatus, 0);
  const ToolResult container = Zt({"container", "create", "spare"});
  ASSERT_EQ(container.exitStatus, 0) << container.err;
  EXPECT_EQ(container.out, "spare\n");

  WriteFile(File("person.fields"),
            "# the subject of the request\nsurname=Иванов\ngiven-name=Иван Иванович\nsnils=11223344595\n"
            "inn=500100732259\ncountry=RU\n");
  const ToolResult request =
      Zt({"request", "create", "--kind", "person", "--container", "me", "--out", File("me.csr"), "--fields",
          File("person.fields"), "--common-name", "Иванов Иван", "--email", "ivanov@example.org"});
  ASSERT_EQ(request.exitStatus, 0) << request.err;
  EXPECT_EQ(request.out, File("me.csr") + "\n");
  EXPECT_EQ(FileText(File("me.csr")).rfind("-----BEGIN NEW CERTIFICATE REQUEST-----\r\n", 0), 0u);

  TestCa ca(store_->Directory());
  ASSERT_TRUE(ca.Ready()) << ca.Error();
  const std::vector<uint8_t> certificate = ca.IssueFromRequest(File("me.csr"));
  ASSERT_FALSE(certificate.empty()) << ca.Error();
  WriteFile(File("me.cer"), std::string(certificate.begin(), certificate.end()));

  const ToolResult wrongContainer = Zt({"cert", "install", File("me.cer"), "spare"});
  EXPECT_EQ(wrongContainer.exitStatus, 1);
  EXPECT_EQ(ZtMessage(wrongContainer.err),
            "zt: error 0x8000026 (LIBR_CERT_MISMATCH): Сертификат не соответствует контейнеру.\n");

  const ToolResult install = Zt({"cert", "install", File("me.cer"), "me"});
  ASSERT_EQ(install.exitStatus, 0) << install.err;
  EXPECT_EQ(install.out, "me\n");

  const ToolResult get = Zt({"cert", "get", "me", File("me.pem")});
  ASSERT_EQ(get.exitStatus, 0) << get.err;
  EXPECT_EQ(get.out, File("me.pem") + "\n");
  const std::string pem = FileText(File("me.pem"));
  const std::string begin = "-----BEGIN CERTIFICATE-----\n";
  const std::string end = "-----END CERTIFICATE-----\n";
  ASSERT_EQ(pem.rfind(begin, 0), 0u) << pem;
  ASSERT_GT(pem.size(), begin.size() + end.size());
  EXPECT_EQ(pem.substr(pem.size() - end.size()), end);
  std::string body = pem.substr(begin.size(), pem.size() - begin.size() - end.size());
  std::erase(body, '\n');
  EXPECT_EQ(DecodeBase64(body), certificate);

  const ToolResult again = Zt({"cert", "install", File("me.pem"), "me"});
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_EQ(ZtMessage(again.err), "zt: error 0x8000028 (LIBR_CERT_EXISTS): Сертификат уже существует.\n");

  const ToolResult existing =
      Zt({"request", "create", "--existing", "--kind", "person", "--container", "me", "--out", File("again.csr"),
          "--fields", File("person.fields"), "--common-name", "Иванов Иван"});
  ASSERT_EQ(existing.exitStatus, 0) << existing.err;
  EXPECT_FALSE(ca.IssueFromRequest(File("again.csr")).empty()) << ca.Error();

  const ToolResult dump = Zt({"dump"});
  ASSERT_EQ(dump.exitStatus, 0) << dump.err;
  EXPECT_EQ(dump.err, "");
  EXPECT_EQ(CountOf(dump.out, "Object: "), 5u) << dump.out;  // two key pairs and the certificate
  EXPECT_EQ(CountOf(dump.out, "Object: CKO_PRIVATE_KEY"), 2u) << dump.out;
  EXPECT_EQ(CountOf(dump.out, "Object: CKO_PUBLIC_KEY"), 2u) << dump.out;
  EXPECT_EQ(CountTokenObjects(), 5);
}

struct KindCase {
  const char* name;
  std::vector<std::string> fields;
};
void PrintTo(const KindCase& testCase, std::ostream* out) { *out << testCase.name; }

class ZtRequestKindTest : public ZtWholeJobTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ZtRequestKindTest, RequestIsAcceptedByTheCa) {
  ASSERT_EQ(Zt({"token", "init", "--label", "kinds"}).exitStatus, 0);
  std::vector<std::string> arguments = {"request",     "create", "--kind", GetParam().name,
                                        "--container", "c",      "--out",  File("c.csr")};
  arguments.insert(arguments.end(), GetParam().fields.begin(), GetParam().fields.end());
  const ToolResult request = Zt(arguments);
  ASSERT_EQ(request.exitStatus, 0) << request.err;
  TestCa ca(store_->Directory());
  ASSERT_TRUE(ca.Ready()) << ca.Error();
  EXPECT_FALSE(ca.IssueFromRequest(File("c.csr")).empty()) << ca.Error();
  EXPECT_EQ(CountTokenObjects(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ZtRequestKindTest,
    ::testing::Values(KindCase{"organisation",
                               {"--organization", "ООО Ромашка", "--unit",        "Бухгалтерия",   "--title",
                                "Директор",       "--ogrn",      "1027700132195", "--inn",         "007707083893",
                                "--kpp",          "773601001",   "--street",      "ул. Ленина, 1", "--locality",
                                "Москва",         "--region",    "77 г. Москва",  "--country",     "RU",
                                "--common-name",  "ООО Ромашка", "--surname",     "Петров",        "--given-name",
                                "Пётр Петрович",  "--snils",     "11223344595",   "--email",       "info@example.org"}},
                      KindCase{"entrepreneur",
                               {"--ogrnip", "304500116000157", "--inn", "500100732259", "--snils", "11223344595",
                                "--surname", "Сидоров", "--given-name", "Сидор", "--common-name", "ИП Сидоров",
                                "--country", "RU", "--street", "ул. Мира, 2"}},
                      KindCase{"person",
                               {"--surname", "Иванова", "--given-name", "Анна", "--common-name", "Иванова Анна",
                                "--snils", "11223344595"}}),
    CaseName());

}  // namespace
}  // namespace zt::test
