// What request batches and field files accept: spreadsheet CSV (a byte-order mark, ';'
// between fields), values with a NUL byte refused by row and field, and two runs on one
// folder at once. And PIN files that hold no PIN, refused before the token sees them.
#include <filesystem>
#include <set>

#include "e2e_fixture.h"

namespace zt::test {
namespace {

// The names of the token's containers, from zt container list.
std::set<std::string> ContainerNames(const std::string& listing) {
  std::set<std::string> names;
  std::size_t start = 0;
  while (start < listing.size()) {
    const std::size_t end = listing.find('\n', start);
    const std::string line = listing.substr(start, end - start);
    if (!line.empty() && line[0] != ' ') names.insert(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return names;
}

TEST_F(ZtTest, ACsvAsSpreadsheetsWriteItIsRead) {
  const struct {
    const char* what;
    std::string header;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBFkind,container,surname,given-name,common-name,snils\n"},
      {"semicolons", "kind;container;surname;given-name;common-name;snils\n"},
      {"both", "\xEF\xBB\xBFkind;container;surname;given-name;common-name;snils\r\n"},
  };
  int run = 0;
  for (const auto& c : cases) {
    const std::string name = "c" + std::to_string(++run);
    const char separator = c.header.find(';') != std::string::npos ? ';' : ',';
    std::string row = "person,NAME,Иванова,\"Анна, Мария\",Иванова Анна,11223344595\n";
    for (char& ch : row) {
      if (ch == ',') ch = separator;
    }
    row.replace(row.find("NAME"), 4, name);
    WriteFile(File("staff.csv"), c.header + row);
    const ToolResult result = Zt({"request", "batch", "staff.csv", "--out-dir", "out"});
    EXPECT_EQ(result.exitStatus, 0) << c.what << ": " << result.out << result.err;
    EXPECT_EQ(result.out, "line 2 " + name + ": done\n") << c.what;
  }
  EXPECT_EQ(CountTokenObjects(), 6);
}

TEST_F(ZtTest, ANulByteInABatchValueFailsItsRowNamingTheField) {
  constexpr char kCsv[] =
      "kind,container,surname,given-name,common-name,snils\n"
      "person,anna,Иванова,Анна,Иванова Анна,11223344595\n"
      "person,boris,Iva\0nov,Борис,Петров Борис,11223344595\n"
      "person,ve\0ra,Сидорова,Вера,Сидорова Вера,11223344595\n";
  WriteFile(File("staff.csv"), std::string(kCsv, sizeof kCsv - 1));
  const ToolResult result = Zt({"request", "batch", "staff.csv", "--out-dir", "out"});
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_EQ(result.out,
            "line 2 anna: done\n"
            "line 3 boris: invalid: the value of 'surname' holds a NUL byte\n"
            "line 4 ve\\x00ra: invalid: the value of 'container' holds a NUL byte\n");
  EXPECT_EQ(CountTokenObjects(), 2) << "only anna's container";
}

TEST_F(ZtTest, ANulByteInAFieldsValueIsRefusedNamingTheLineAndField) {
  constexpr char kFields[] = "given-name=Иван\nsurname=Iva\0nov\n";
  WriteFile(File("fields.txt"), std::string(kFields, sizeof kFields - 1));
  const ToolResult result = Zt({"request", "create", "--kind", "person", "--container", "c", "--out", "c.csr",
                                "--fields", "fields.txt", "--common-name", "Иванов Иван", "--snils", "11223344595"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(ZtMessage(result.err), "zt: fields.txt line 2: the value of 'surname' holds a NUL byte\n");
  EXPECT_EQ(CountTokenObjects(), 0);
}

TEST_F(ZtTest, TwoBatchRunsOnOneFolderLeaveNoContainerWithoutItsRequest) {
  constexpr int kRows = 40;
  std::string csv = "kind,container,surname,given-name,common-name,snils\n";
  std::set<std::string> expected;
  for (int i = 0; i < kRows; ++i) {
    const std::string name = "staff" + std::to_string(i);
    expected.insert(name);
    csv += "person," + name + ",Иванова,Анна,Иванова Анна,11223344595\n";
  }
  WriteFile(File("staff.csv"), csv);
  const ToolResult both = RunProgram(
      store_->Directory(),
      {"sh", "-c",
       "\"$0\" request batch staff.csv --out-dir out > first.out 2>&1 & "
       "\"$0\" request batch staff.csv --out-dir out > second.out 2>&1 & "
       "wait %1; first=$?; wait %2; echo \"$first $?\"",
       ToolPath()});
  EXPECT_EQ(both.out, "0 0\n") << FileText(File("first.out")) << FileText(File("second.out"));

  const ToolResult list = Zt({"container", "list"});
  ASSERT_EQ(list.exitStatus, 0) << list.err;
  EXPECT_EQ(ContainerNames(list.out), expected);
  std::set<std::string> requests;
  for (const auto& entry : std::filesystem::directory_iterator(File("out"))) {
    const std::string name = entry.path().filename();
    if (name.ends_with(".csr") && FileText(entry.path()).rfind("-----BEGIN", 0) == 0) {
      requests.insert(name.substr(0, name.size() - 4));
    }
  }
  EXPECT_EQ(requests, expected);
}

TEST_F(ZtTest, APinFileWithoutAPinIsRefusedBeforeTheTokenSeesIt) {
  for (const char* content : {"", "\n", " \t\r\n", "\n4170352968\n"}) {
    WriteFile(File("pin"), content);
    const ToolResult result = Zt({"container", "create", "c", "--pin-file", "pin"});
    EXPECT_EQ(result.exitStatus, 2) << result.err;
    EXPECT_EQ(ZtMessage(result.err), "zt: --pin-file: pin holds no PIN (its first line is empty or blank)\n");
  }
  const ToolResult token = Zt({"token", "list"});
  EXPECT_EQ(token.out.find("COUNT_LOW"), std::string::npos) << token.out;
  EXPECT_EQ(CountTokenObjects(), 0);
}

}  // namespace
}  // namespace zt::test
