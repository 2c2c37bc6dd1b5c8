// Container names, file names and values that hold control characters reach the
// terminal and the summaries escaped (\xHH), so that none of them can send a terminal
// sequence or forge a line; JSON carries them as JSON escapes.
#include "e2e_fixture.h"

namespace zt::test {
namespace {

// ESC, an OSC title sequence ended by BEL, a line break that would start a forged line,
// and CSI as a C1 control.
const std::string kHostileName = "evil\x1b]0;owned\x07\nline 9 x: done\xc2\x9b";
const std::string kEscapedName = R"(evil\x1b]0;owned\x07\x0aline 9 x: done\xc2\x9b)";

bool HoldsControlCharacters(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return true;
  }
  return false;
}

TEST_F(ZtTest, ContainerListPrintsControlCharactersEscapedAndJsonEscapesThem) {
  ASSERT_EQ(Zt({"container", "create", kHostileName}).exitStatus, 0);
  const ToolResult list = Zt({"container", "list"});
  ASSERT_EQ(list.exitStatus, 0) << list.err;
  EXPECT_EQ(list.out.rfind(kEscapedName + "\n  key algorithm:", 0), 0u) << list.out;
  EXPECT_FALSE(HoldsControlCharacters(list.out)) << list.out;

  const ToolResult json = Zt({"container", "list", "--json"});
  ASSERT_EQ(json.exitStatus, 0) << json.err;
  EXPECT_FALSE(HoldsControlCharacters(json.out)) << json.out;
  EXPECT_NE(json.out.find(R"("evil\u001b]0;owned\u0007\nline 9 x: done\u009b")"), std::string::npos) << json.out;
  EXPECT_EQ(CheckJson(store_->Directory(), json.out, "v[0]['name'] == 'evil\\x1b]0;owned\\x07\\nline 9 x: done\\x9b'"),
            "");
}

TEST_F(ZtTest, BatchSummaryLinesCarryNamesEscapedAndCannotBeForged) {
  WriteFile(File("staff.csv"),
            "kind,container,surname,given-name,common-name,snils\n"
            "person,\"" +
                kHostileName +
                "\",Иванова,Анна,Иванова Анна,11223344595\n"
                "\x1b[2Jperson,x,Иванова,Анна,Иванова Анна,11223344595\n");
  const ToolResult result = Zt({"request", "batch", "staff.csv", "--out-dir", "out"});
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  const std::string summary =
      "line 2 " + kEscapedName + ": done\n" + "line 4 x: invalid: unknown kind '\\x1b[2Jperson'\n";
  EXPECT_EQ(result.out, summary);
  EXPECT_EQ(FileText(File("out/summary.txt")), summary);
  EXPECT_TRUE(FileExists(File("out/" + kHostileName + ".csr")));
}

TEST_F(ZtTest, ErrorMessagesPrintControlCharactersEscaped) {
  const ToolResult result =
      Zt({"request", "create", "--kind", "\x1b[31mperson\x07", "--container", "c", "--out", "c.csr"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(ZtMessage(result.err), "zt: unknown kind '\\x1b[31mperson\\x07' (organisation, entrepreneur or person)\n");
  const ToolResult file = Zt({"request", "batch", "missing\x1b[2J\n.csv", "--out-dir", "out"});
  EXPECT_EQ(file.exitStatus, 2);
  EXPECT_EQ(ZtMessage(file.err).rfind("zt: the batch file: cannot read missing\\x1b[2J\\x0a.csv: ", 0), 0u) << file.err;
}

}  // namespace
}  // namespace zt::test
