// What a batch makes of its rows as people write them: blanks around values and names,
// a SNILS as printed on the card, the kind spelt "organization"; a corrected row that
// differs from the request already made, and --redo; "did you mean" for a mistyped name.
#include "e2e_fixture.h"

namespace zt::test {
namespace {

// Drives the zt tool with small CSV and fields files and judges it by exit status, by the text it
// prints and by the requests it writes, which are read back through zt's own request check. Inputs
// and results live under File(), and token objects are counted to see whether key pairs were made.
// Has is a plain substring search for places where only part of the output matters. Within a test
// the runs build on each other: a container made by one run is found by the next, so their order
// counts.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ZtTest, BatchValuesAreTrimmedAndTheSnilsAndKindSpellingsNormalised) {
  // Blanks stand in the header names as well as in the cells. If " anna " kept its blanks, neither
  // the summary line nor out/anna.csr below would match.
  WriteFile(File("staff.csv"),
            "kind , container,surname , given-name,common-name,snils,organization,ogrn,inn\n"
            "person, anna , Петрова ,Анна,Петрова Анна,112-233-445 95,,,\n"
            "organization,firm,,,ООО Ромашка,,ООО Ромашка,1027700132195,007707083893\n");
  const ToolResult batch = Zt({"request", "batch", File("staff.csv"), "--out-dir", File("out")});
  ASSERT_EQ(batch.exitStatus, 0) << batch.out << batch.err;
  EXPECT_EQ(batch.out, "line 2 anna: done\nline 3 firm: done\n");
  const ToolResult anna = Zt({"request", "check", File("out/anna.csr")});
  EXPECT_TRUE(Has(anna.out, "(2.5.4.4, UTF8String): Петрова\n")) << anna.out;
  // The printed form 112-233-445 95 loses its hyphens and its blank and becomes the eleven digits
  // 11223344595.
  EXPECT_TRUE(Has(anna.out, "NumericString): 11223344595\n")) << anna.out;
  EXPECT_TRUE(Has(anna.out, "key:           gost2001, parameter set CryptoPro A")) << "one spelling: " << anna.out;
  // The row says "organization" and the request reads back as "organisation", so both spellings
  // lead to one kind.
  EXPECT_TRUE(Has(Zt({"request", "check", File("out/firm.csr")}).out, "kind:          organisation\n"));
}

TEST_F(ZtTest, FieldsFileValuesAreTrimmedAndRequestCreateTakesAPrintedSnils) {
  WriteFile(File("fields.txt"), "surname = Иванов \ngiven-name=Иван\ncommon-name =Иванов Иван\n");
  // The names come from the file and the SNILS, with a leading blank, from the command line; one
  // request has to combine both sources.
  const ToolResult made = Zt({"request", "create", "--kind", "person", "--container", "me", "--out", File("me.csr"),
                              "--fields", File("fields.txt"), "--snils", " 112-233-445 95"});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  const ToolResult checked = Zt({"request", "check", File("me.csr")});
  EXPECT_TRUE(Has(checked.out, "(2.5.4.4, UTF8String): Иванов\n")) << checked.out;
  EXPECT_TRUE(Has(checked.out, "NumericString): 11223344595\n")) << checked.out;
}

TEST_F(ZtTest, ARowThatDiffersFromItsRequestIsReportedAndRedoRemakesIt) {
  const std::string header = "kind,container,surname,given-name,common-name,snils\n";
  WriteFile(File("staff.csv"), header + "person,anna,Петров,Анна,Петрова Анна,11223344595\n");
  ASSERT_EQ(Zt({"request", "batch", File("staff.csv"), "--out-dir", File("out")}).exitStatus, 0);
  // Only the surname changes. The container name still matches the existing request, so the report
  // has to name that one field.
  WriteFile(File("staff.csv"), header + "person,anna,Петрова,Анна,Петрова Анна,11223344595\n");
  const ToolResult corrected = Zt({"request", "batch", File("staff.csv"), "--out-dir", File("out")});
  // Status 1 goes with a row left undone; status 2 at the end of this test goes with a command
  // line that does not fit the file.
  EXPECT_EQ(corrected.exitStatus, 1);
  EXPECT_EQ(corrected.out,
            "line 2 anna: not remade: the row differs from the existing request (surname); --redo anna makes the "
            "request again for the container's key\n");
  const ToolResult redone = Zt({"request", "batch", File("staff.csv"), "--out-dir", File("out"), "--redo", "anna"});
  EXPECT_EQ(redone.exitStatus, 0) << redone.err;
  EXPECT_EQ(redone.out, "line 2 anna: done (request for the existing container)\n");
  EXPECT_TRUE(Has(Zt({"request", "check", File("out/anna.csr")}).out, "(2.5.4.4, UTF8String): Петрова\n"));
  // A container's key pair counts as two objects, public and private. A redo that made new keys
  // beside the old ones would give four.
  EXPECT_EQ(CountTokenObjects(), 2) << "the same key pair";
  // Without --redo the row is now skipped, because the remade request agrees with it.
  const ToolResult again = Zt({"request", "batch", File("staff.csv"), "--out-dir", File("out")});
  EXPECT_EQ(again.out, "line 2 anna: skipped (the container and its request exist)\n");
  const ToolResult unknown = Zt({"request", "batch", File("staff.csv"), "--out-dir", File("out"), "--redo", "bob"});
  EXPECT_EQ(unknown.exitStatus, 2);
  EXPECT_TRUE(Has(unknown.err, "--redo: no row names the container 'bob'")) << unknown.err;
}

TEST_F(ZtTest, AMistypedOptionColumnOrFieldGetsADidYouMean) {
  // A header without rows is enough, as the column names are judged before any row.
  WriteFile(File("staff.csv"), "kind,container,surnme\n");
  WriteFile(File("fields.txt"), "givenname=Иван\n");
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"request", "batch", File("staff.csv"), "--out-dir", File("out")},
       "unknown column 'surnme' (did you mean 'surname'?)"},
      {{"request", "create", "--kind", "person", "--container", "c", "--out", File("c.csr"), "--fields",
        File("fields.txt")},
       "unknown field 'givenname' (did you mean 'given-name'?)"},
      {{"request", "create", "--kind", "person", "--container", "c", "--out", File("c.csr"), "--surnam", "x"},
       "unknown option '--surnam' (did you mean '--surname'?)"},
      {{"container", "create", "c", "--tokn", "x"}, "unknown option '--tokn' (did you mean '--token'?)"},
      {{"container", "create", "c", "--frobnicate", "x"}, "unknown option '--frobnicate'\n"},
  };
  for (const auto& testCase : cases) {
    const ToolResult result = Zt(testCase.arguments);
    EXPECT_EQ(result.exitStatus, 2);
    // The newline closing the --frobnicate message matters: a suggestion would stand before it, so
    // the match shows that a name close to no option gets none.
    EXPECT_TRUE(Has(result.err, testCase.message)) << result.err;
  }
}

TEST_F(ZtTest, ATokenColumnSendsEachRowToItsToken) {
  // The second token has to exist before the batch runs, since rows 3 and 4 name it.
  store_->AddToken("second token");
  // Four ways to fill the token cell: empty for the default token, a label, a PKCS#11 URI in which
  // %20 is the blank, and a label no token has.
  WriteFile(File("staff.csv"),
            "kind,container,token,surname,given-name,common-name,snils\n"
            "person,anna,,Иванова,Анна,Иванова Анна,11223344595\n"
            "person,boris,second token,Петров,Борис,Петров Борис,11223344595\n"
            "person,vera,pkcs11:token=second%20token,Сидорова,Вера,Сидорова Вера,11223344595\n"
            "person,gleb,no such token,Глебов,Глеб,Глебов Глеб,11223344595\n");
  const ToolResult batch = Zt({"request", "batch", File("staff.csv"), "--out-dir", File("out")});
  EXPECT_EQ(batch.exitStatus, 1);
  EXPECT_TRUE(Has(batch.out,
                  "line 2 anna: done\nline 3 boris: done\nline 4 vera: done\nline 5 gleb: token no such "
                  "token: error 0x8000013 (LIBR_TOKEN_NOT_DETECTED)"))
      << batch.out;
  const ToolResult second = Zt({"container", "list", "--json", "--token", "second token"});
  // CheckJson evaluates a Python expression with v as the parsed output, and empty text means it
  // held. Finding both boris and vera here shows that the label and the URI reach the same token.
  EXPECT_EQ(CheckJson(store_->Directory(), second.out, "[c['name'] for c in v] == ['boris', 'vera']"), "")
      << second.out;
  EXPECT_EQ(CountTokenObjects(), 2) << "anna alone on the first token";
  // A token column and --token contradict each other, so the whole command is refused with status
  // 2 instead of failing row by row.
  const ToolResult both = Zt({"request", "batch", File("staff.csv"), "--out-dir", File("out"), "--token", "x"});
  EXPECT_EQ(both.exitStatus, 2);
  EXPECT_TRUE(Has(both.err, "the rows name their tokens")) << both.err;
}

}  // namespace
}  // namespace zt::test
