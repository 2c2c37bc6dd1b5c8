// zt request check on requests of every origin: a table of requests made with OpenSSL,
// each breaking one rule and showing its finding; requests of both of our builders for
// each key algorithm, which keep every rule; a plain `openssl req`; and the check that
// `request create` and `request batch` run on what they write.
#include <openssl/asn1.h>

#include <ostream>

#include "e2e_fixture.h"
#include "fixtures/test_ca.h"
#include "request_maker.h"

namespace zt::test {
namespace {

// OpenSSL's ASN.1 tag numbers for the string types. The check judges the type of a value as well
// as its text: the right INN stored as a UTF8String is still a finding.
constexpr int kNumeric = V_ASN1_NUMERICSTRING;
constexpr int kPrintable = V_ASN1_PRINTABLESTRING;
constexpr int kUtf8 = V_ASN1_UTF8STRING;

// This attribute holds 12 digits. A person's INN fills them; under the 2011 rules a legal entity's
// ten digits are padded with two zeros in front, so 7707083893 becomes 007707083893.
constexpr char kInn[] = "1.2.643.3.131.1.1";
// Under the 2021 rules a legal entity's INN has this attribute to itself, with its ten digits and
// no padding.
constexpr char kInnLe[] = "1.2.643.100.4";
constexpr char kOgrn[] = "1.2.643.100.1";
// An entrepreneur's number of 15 digits. In an organisation's subject it is a finding by its mere
// presence.
constexpr char kOgrnip[] = "1.2.643.100.5";
constexpr char kSnils[] = "1.2.643.100.3";
// The KPP travels in unstructuredName as the text "КПП=" and nine characters, which is why its
// finding bears the name unstructuredName.
constexpr char kKpp[] = "1.2.840.113549.1.9.2";

// An organisation's subject under the 2011 rules that keeps every rule.
std::vector<SubjectEntry> Organisation2011() {
  // The table breaks one thing at a time, so this base must give no finding of its own. The last
  // digit of the OGRN is a check digit: 102770013219 modulo 11 is 5. SNILS and KPP may be absent,
  // as Organisation2021 shows; they are here so that cases can spoil them.
  return {{"2.5.4.3", kUtf8, "ООО Ромашка"},  {"2.5.4.10", kUtf8, "ООО Ромашка"}, {"2.5.4.6", kPrintable, "RU"},
          {kOgrn, kNumeric, "1027700132195"}, {kInn, kNumeric, "007707083893"},   {kSnils, kNumeric, "11223344595"},
          {kKpp, kUtf8, "КПП=773601001"}};
}

// The same under the 2021 rules: the legal entity's INN as INNLE.
std::vector<SubjectEntry> Organisation2021() {
  // The last digit of the INN checks the nine before it: their weighted sum is 267, and 267 modulo
  // 11 is 3. A changed last digit, as in 7707083894, therefore fails.
  return {{"2.5.4.3", kUtf8, "ООО Ромашка"},
          {"2.5.4.10", kUtf8, "ООО Ромашка"},
          {"2.5.4.6", kPrintable, "RU"},
          {kOgrn, kNumeric, "1027700132195"},
          {kInnLe, kNumeric, "7707083893"}};
}

// A person's subject that keeps every rule. The last two digits of the SNILS are a checksum: the
// first nine, weighted 9 down to 1, add up to 95. The last two digits of the 12-digit INN are
// check digits as well, so a changed number here has to be recomputed or the clean case fails.
std::vector<SubjectEntry> Person() {
  return {{"2.5.4.3", kUtf8, "Иванов Иван"},
          {"2.5.4.4", kUtf8, "Иванов"},
          {"2.5.4.42", kUtf8, "Иван"},
          {kSnils, kNumeric, "11223344595"},
          {kInn, kNumeric, "500100732259"}};
}

// Works on its own copy and drops every entry with this OID; a subject that lacks the OID comes
// back unchanged.
std::vector<SubjectEntry> Without(std::vector<SubjectEntry> subject, const std::string& oid) {
  std::erase_if(subject, [&](const SubjectEntry& entry) { return entry.oid == oid; });
  return subject;
}

// Replaces or adds: the old entry goes first, so the attribute never occurs twice, and the new one
// lands at the end. A replaced OGRN leaves the seven entries of Organisation2011 at seven, while
// an OGRNIP, which it lacks, makes eight. Position in the subject is not among the rules the table
// tests.
std::vector<SubjectEntry> With(std::vector<SubjectEntry> subject, const SubjectEntry& replacement) {
  subject = Without(std::move(subject), replacement.oid);
  subject.push_back(replacement);
  return subject;
}

// The name has to be spelled as QualifiedExtensions spells it: the signing tool goes by its OID,
// the key usages by their short names. A name that matches nothing leaves the list whole, and the
// case then fails for want of its finding.
std::vector<std::pair<std::string, std::string>> ExtensionsWithout(const std::string& name) {
  auto extensions = QualifiedExtensions();
  std::erase_if(extensions, [&](const auto& extension) { return extension.first == name; });
  return extensions;
}

// One expected finding. Both texts are pasted between double quotes into a Python expression, so
// they may hold an apostrophe, as in "legal entity's", but no double quote or backslash.
struct Finding {
  const char* attribute;
  const char* problem;  // the start of the problem's text
};

// One row of the table: what goes into the request, how the check is called and what it must
// report. An empty findings list says that the request is clean and that the check exits with 0.
struct BrokenCase {
  const char* name;
  std::vector<SubjectEntry> subject;
  std::vector<std::pair<std::string, std::string>> extensions;
  std::vector<std::string> options;  // of zt request check
  std::vector<Finding> findings;     // exactly these, in this order
  // Last and with a default, so that the rows with a good signature can leave it out.
  bool spoilSignature = false;
};
// gtest finds this by argument-dependent lookup when it prints a parameter. Without it a failure
// would show the struct's raw bytes.
void PrintTo(const BrokenCase& testCase, std::ostream* out) { *out << testCase.name; }

// Builds the Python expression that CheckJson evaluates on the JSON output. For one finding {"CN",
// "is missing"} the expected list reads [("CN", "is missing"),]. Each reported problem is cut to
// the length of the expected text before the comparison, so the table needs only the start of a
// message.
std::string FindingsCheck(const std::vector<Finding>& findings) {
  std::string expected = "[";
  for (const Finding& finding : findings) {
    // The comma after the last tuple is valid in a Python list, so the loop needs no special case
    // for it; with no findings the list is a plain [].
    expected += std::string("(\"") + finding.attribute + "\", \"" + finding.problem + "\"),";
  }
  expected += "]";
  // zip stops at the shorter list, so a surplus finding would go unnoticed without the comparison
  // of the lengths. The clean flag must agree with whether findings are expected.
  return "[(f['attribute'], f['problem'][:len(e[1])]) for f, e in zip(v['findings'], " + expected +
         ")] == " + expected + " and len(v['findings']) == len(" + expected +
         ") and v['clean'] == " + (findings.empty() ? "True" : "False");
}

// The requests are made and signed with GOST keys through OpenSSL, so the whole table is skipped
// where the engine is absent.
class ZtRequestCheckTableTest : public ZtTest, public ::testing::WithParamInterface<BrokenCase> {
 protected:
  void SetUp() override {
    if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
  }
};

// Makes the row's request, then checks it twice, as JSON and as text. The JSON run is the strict
// one: it fixes the findings, their number and their order. The text run looks for each finding
// and compares the exit status.
TEST_P(ZtRequestCheckTableTest, EachBrokenRuleGivesItsFinding) {
  const BrokenCase& testCase = GetParam();
  std::string error;
  // All rows use one key algorithm, since they vary the subject, the extensions and the signature;
  // RequestCheckVerifiesTheSignatureOfEachKeyAlgorithm covers the others. An empty result means
  // that the request could not be made, with the reason in error.
  const std::string der =
      MakeRequestDer({"gost2012_256", testCase.subject, testCase.extensions, testCase.spoilSignature}, &error);
  ASSERT_FALSE(der.empty()) << error;
  WriteFile(File("request.der"), der);
  // --json has to stay at index 3, ahead of the row's options: the text run below erases exactly
  // that element and keeps the rest.
  std::vector<std::string> arguments = {"request", "check", File("request.der"), "--json"};
  arguments.insert(arguments.end(), testCase.options.begin(), testCase.options.end());
  const ToolResult json = Zt(arguments);
  // Status 1 stands for a request that was read and breaks a rule; a call that cannot be carried
  // out gives 2 (RequestCheckUsageErrors).
  EXPECT_EQ(json.exitStatus, testCase.findings.empty() ? 0 : 1) << json.err;
  EXPECT_EQ(CheckJson(store_->Directory(), json.out, FindingsCheck(testCase.findings)), "") << json.out;
  // The text names the same findings, each with the rule it breaks.
  arguments.erase(arguments.begin() + 3);
  const ToolResult text = Zt(arguments);
  EXPECT_EQ(text.exitStatus, json.exitStatus);
  for (const Finding& finding : testCase.findings) {
    EXPECT_NE(text.out.find(std::string("  ") + finding.attribute + ": " + finding.problem), std::string::npos)
        << text.out;
  }
  // A clean request must say so in words. Otherwise at least one finding has to name its rule; the
  // wording of the rule is left open.
  EXPECT_NE(text.out.find(testCase.findings.empty() ? "findings:      none\n" : " (rule: "), std::string::npos)
      << text.out;
}

// Without --subject-rules the check chooses the rules from the subject: an INNLE brings in the
// 2021 rules, so an INN holding a legal entity's number beside it is a finding. A subject with
// neither INN nor INNLE gives no such hint, which is why NoInnLeUnder2021 passes the option.
// InnLeUnder2011 forces the older rules on a 2021 subject and gets two findings, the attribute
// that does not belong and the one it stands in for. A new row must list every finding its change
// causes.
INSTANTIATE_TEST_SUITE_P(
    Rules, ZtRequestCheckTableTest,
    ::testing::Values(
        BrokenCase{"CleanOrganisation2011", Organisation2011(), QualifiedExtensions(), {}, {}},
        BrokenCase{"CleanOrganisation2021", Organisation2021(), QualifiedExtensions(), {}, {}},
        BrokenCase{"CleanPerson", Person(), QualifiedExtensions(), {}, {}},
        BrokenCase{"CommonNameMissing",
                   Without(Organisation2011(), "2.5.4.3"),
                   QualifiedExtensions(),
                   {},
                   {{"CN", "is missing"}}},
        BrokenCase{"OrganizationMissing",
                   Without(Organisation2011(), "2.5.4.10"),
                   QualifiedExtensions(),
                   {},
                   {{"O", "is missing"}}},
        BrokenCase{
            "PersonWithoutSurname", Without(Person(), "2.5.4.4"), QualifiedExtensions(), {}, {{"SN", "is missing"}}},
        BrokenCase{
            "PersonWithoutSnils", Without(Person(), kSnils), QualifiedExtensions(), {}, {{"SNILS", "is missing"}}},
        BrokenCase{"PersonWithAnOrganization",
                   With(Person(), {"2.5.4.10", kUtf8, "ООО Ромашка"}),
                   QualifiedExtensions(),
                   {},
                   {{"O", "is not part of the subject of a request of kind person"}}},
        BrokenCase{"OrganisationWithOgrnip",
                   With(Organisation2011(), {kOgrnip, kNumeric, "304500116000157"}),
                   QualifiedExtensions(),
                   {},
                   {{"OGRNIP", "is not part of the subject"}}},
        BrokenCase{"InnAsUtf8String",
                   With(Organisation2011(), {kInn, kUtf8, "007707083893"}),
                   QualifiedExtensions(),
                   {},
                   {{"INN", "is a UTF8String"}}},
        BrokenCase{"OgrnAsPrintableString",
                   With(Organisation2011(), {kOgrn, kPrintable, "1027700132195"}),
                   QualifiedExtensions(),
                   {},
                   {{"OGRN", "is a PrintableString"}}},
        BrokenCase{"SnilsAsUtf8String",
                   With(Organisation2011(), {kSnils, kUtf8, "11223344595"}),
                   QualifiedExtensions(),
                   {},
                   {{"SNILS", "is a UTF8String"}}},
        BrokenCase{"InnLeAsUtf8String",
                   With(Organisation2021(), {kInnLe, kUtf8, "7707083893"}),
                   QualifiedExtensions(),
                   {},
                   {{"INNLE", "is a UTF8String"}}},
        BrokenCase{"CountryAsUtf8String",
                   With(Organisation2011(), {"2.5.4.6", kUtf8, "RU"}),
                   QualifiedExtensions(),
                   {},
                   {{"C", "is a UTF8String"}}},
        BrokenCase{"CountryNotTwoLetters",
                   With(Organisation2011(), {"2.5.4.6", kPrintable, "Ru"}),
                   QualifiedExtensions(),
                   {},
                   {{"C", "must be two capital Latin letters"}}},
        BrokenCase{"OgrnTooShort",
                   With(Organisation2011(), {kOgrn, kNumeric, "102770013219"}),
                   QualifiedExtensions(),
                   {},
                   {{"OGRN", "must be 13 digits"}}},
        BrokenCase{"OgrnCheckDigit",
                   With(Organisation2011(), {kOgrn, kNumeric, "1027700132194"}),
                   QualifiedExtensions(),
                   {},
                   {{"OGRN", "has a wrong check digit"}}},
        BrokenCase{"OgrnipCheckDigit",
                   With(Without(Person(), kInn), {kOgrnip, kNumeric, "304500116000158"}),
                   QualifiedExtensions(),
                   {},
                   {{"OGRNIP", "has a wrong check digit"}}},
        BrokenCase{"SnilsCheckDigits",
                   With(Organisation2011(), {kSnils, kNumeric, "11223344594"}),
                   QualifiedExtensions(),
                   {},
                   {{"SNILS", "has wrong check digits"}}},
        BrokenCase{"InnCheckDigits",
                   With(Organisation2011(), {kInn, kNumeric, "007707083894"}),
                   QualifiedExtensions(),
                   {},
                   {{"INN", "has wrong check digits"}}},
        BrokenCase{"KppTooShort",
                   With(Organisation2011(), {kKpp, kUtf8, "КПП=77360100"}),
                   QualifiedExtensions(),
                   {},
                   {{"unstructuredName", "must be 9 characters"}}},
        BrokenCase{"LegalEntityInnOfTenDigitsUnder2011",
                   With(Organisation2011(), {kInn, kNumeric, "7707083893"}),
                   QualifiedExtensions(),
                   {},
                   {{"INN", "must be 12 digits"}}},
        BrokenCase{"OrganisationWithAPersonsInnUnder2011",
                   With(Organisation2011(), {kInn, kNumeric, "500100732259"}),
                   QualifiedExtensions(),
                   {},
                   {{"INN", "is not a legal entity's INN"}}},
        BrokenCase{"InnLeCheckDigit",
                   With(Organisation2021(), {kInnLe, kNumeric, "7707083894"}),
                   QualifiedExtensions(),
                   {},
                   {{"INNLE", "has wrong check digits"}}},
        BrokenCase{"InnLeOfTwelveDigits",
                   With(Organisation2021(), {kInnLe, kNumeric, "007707083893"}),
                   QualifiedExtensions(),
                   {},
                   {{"INNLE", "must be 10 digits"}}},
        BrokenCase{"LegalEntityInnAsInnUnder2021",
                   With(Organisation2021(), {kInn, kNumeric, "007707083893"}),
                   QualifiedExtensions(),
                   {},
                   {{"INN", "holds a legal entity's INN"}}},
        BrokenCase{"NoInnLeUnder2021",
                   Without(Organisation2011(), kInn),
                   QualifiedExtensions(),
                   {"--subject-rules", "2021"},
                   {{"INNLE", "is missing"}}},
        BrokenCase{"InnLeUnder2011",
                   Organisation2021(),
                   QualifiedExtensions(),
                   {"--subject-rules", "2011"},
                   {{"INNLE", "is not part of the 2011 rules"}, {"INN", "is missing"}}},
        BrokenCase{"SigningToolMissing",
                   Organisation2011(),
                   ExtensionsWithout("1.2.643.100.111"),
                   {},
                   {{"subjectSignTool", "is missing"}}},
        BrokenCase{
            "KeyUsageMissing", Organisation2011(), ExtensionsWithout("keyUsage"), {}, {{"keyUsage", "is missing"}}},
        BrokenCase{"ExtendedKeyUsageMissing",
                   Organisation2011(),
                   ExtensionsWithout("extendedKeyUsage"),
                   {},
                   {{"extendedKeyUsage", "is missing"}}},
        BrokenCase{"SpoiledSignature",
                   Organisation2011(),
                   QualifiedExtensions(),
                   {},
                   {{"signature", "the signature does not verify"}},
                   true}),
    CaseName());

// Runs each algorithm with a good and a spoiled signature. The good one shows that the algorithm
// is supported, the spoiled one that the check does not simply answer yes.
TEST_F(ZtTest, RequestCheckVerifiesTheSignatureOfEachKeyAlgorithm) {
  if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
  // These are OpenSSL's names, with an underscore; zt's own --key-algorithm takes gost2012-256
  // with a hyphen.
  for (const char* algorithm : {"gost2001", "gost2012_256", "gost2012_512"}) {
    for (const bool spoil : {false, true}) {
      std::string error;
      const std::string der = MakeRequestDer({algorithm, Person(), QualifiedExtensions(), spoil}, &error);
      ASSERT_FALSE(der.empty()) << error;
      WriteFile(File("request.der"), der);
      const ToolResult result = Zt({"request", "check", File("request.der"), "--json"});
      // Subject and extensions are the clean person's, so the signature alone decides the status.
      EXPECT_EQ(result.exitStatus, spoil ? 1 : 0) << algorithm << result.err;
      EXPECT_EQ(CheckJson(store_->Directory(), result.out,
                          std::string("v['signature']['verified'] == ") + (spoil ? "False" : "True")),
                "")
          << algorithm << result.out;
    }
  }
}

// PEM as the library writes it, DER, one line of base64, CR LF line ends and standard
// input all carry the same request.
TEST_F(ZtTest, RequestCheckReadsEveryFormOfTheRequest) {
  if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
  std::string error;
  const std::string der = MakeRequestDer({"gost2012_256", Person(), QualifiedExtensions(), false}, &error);
  ASSERT_FALSE(der.empty()) << error;
  WriteFile(File("request.der"), der);
  // openssl rewrites the same request as PEM, so a difference in the results can come only from
  // the form of the file.
  const ToolResult pem = RunProgram(store_->Directory(), {"openssl", "req", "-inform", "DER", "-in", "request.der",
                                                          "-outform", "PEM", "-out", "request.pem"});
  ASSERT_EQ(pem.exitStatus, 0) << pem.err;
  // -w0 turns off line wrapping: the whole request becomes one line of bare base64, without the
  // PEM armour.
  const ToolResult line = RunProgram(store_->Directory(), {"base64", "-w0", "request.der"});
  ASSERT_EQ(line.exitStatus, 0) << line.err;
  WriteFile(File("request.b64"), line.out);
  std::string crlf;
  // Turns each line end into CR LF: "a\nb" becomes "a\r\nb". Other characters are copied as they
  // are.
  for (const char c : FileText(File("request.pem"))) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  WriteFile(File("request.crlf"), crlf);
  for (const char* file : {"request.der", "request.pem", "request.b64", "request.crlf"}) {
    // The same call serves all four files, with no option to name the form, so zt has to recognise
    // it from the content.
    const ToolResult result = Zt({"request", "check", File(file)});
    EXPECT_EQ(result.exitStatus, 0) << file << result.out << result.err;
    EXPECT_NE(result.out.find("signature:     verified\n"), std::string::npos) << file << result.out;
  }
  // "-" stands for standard input. The DER goes in as it is, binary bytes included, and the output
  // gives the name back as "-".
  const ToolResult input = ZtWithInput({"request", "check", "-", "--json"}, der);
  EXPECT_EQ(input.exitStatus, 0) << input.err;
  EXPECT_EQ(CheckJson(store_->Directory(), input.out, "v['clean'] and v['file'] == '-'"), "") << input.out;
}

// One request builder with one key algorithm and one set of subject rules. The algorithm is in
// zt's spelling, since it goes to --key-algorithm.
struct BuilderCase {
  const char* name;
  const char* builder;  // ZTCORE_REQUEST_BUILDER
  const char* keyAlgorithm;
  const char* subjectRules;
  const char* parameterSet;  // the OID the check shows
};
// Lets gtest print the row's name in place of the struct's bytes.
void PrintTo(const BuilderCase& testCase, std::ostream* out) { *out << testCase.name; }

// The parameter is a BuilderCase here, so the table's fixture cannot be reused; the condition for
// skipping is the same.
class ZtRequestCheckBuilderTest : public ZtTest, public ::testing::WithParamInterface<BuilderCase> {
 protected:
  void SetUp() override {
    if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
  }
};

// Each builder makes a request for an organisation, a person and an entrepreneur, and the check
// must find nothing in them. It ties the two sides together: a rule added to the check that a
// builder does not follow fails here.
TEST_P(ZtRequestCheckBuilderTest, RequestsOfOurBuildersKeepEveryRule) {
  const BuilderCase& testCase = GetParam();
  // Chooses the builder for the create calls. The checks below run without it, as they read
  // nothing but the finished file.
  const EnvironmentChanges environment = {{"ZTCORE_REQUEST_BUILDER", testCase.builder}};
  // The rules decide how the INN must be given: the plain ten digits for 2021, padded to twelve
  // for 2011.
  const bool rules2021 = std::string(testCase.subjectRules) == "2021";
  const ToolResult organisation = Zt({"request",         "create",
                                      "--kind",          "organisation",
                                      "--container",     "org",
                                      "--out",           File("org.csr"),
                                      "--key-algorithm", testCase.keyAlgorithm,
                                      "--subject-rules", testCase.subjectRules,
                                      "--inn",           rules2021 ? "7707083893" : "007707083893",
                                      "--ogrn",          "1027700132195",
                                      "--kpp",           "773601001",
                                      "--common-name",   "ООО Ромашка",
                                      "--organization",  "ООО Ромашка",
                                      "--title",         "Директор",
                                      "--country",       "RU",
                                      "--email",         "info@romashka.example"},
                                     environment);
  ASSERT_EQ(organisation.exitStatus, 0) << organisation.err;
  // No --subject-rules here: a person's INN has twelve digits of its own and needs neither INNLE
  // nor padding.
  const ToolResult person = Zt({"request",         "create",
                                "--kind",          "person",
                                "--container",     "me",
                                "--out",           File("me.csr"),
                                "--key-algorithm", testCase.keyAlgorithm,
                                "--surname",       "Иванов",
                                "--given-name",    "Иван",
                                "--common-name",   "Иванов Иван",
                                "--snils",         "11223344595",
                                "--inn",           "500100732259",
                                "--country",       "RU"},
                               environment);
  ASSERT_EQ(person.exitStatus, 0) << person.err;
  // The OGRNIP makes the difference to a person: the check must recognise the kind entrepreneur
  // from the request. Its last digit is a check digit too: 30450011600015 modulo 13 is 7.
  const ToolResult entrepreneur =
      Zt({"request",      "create",         "--kind",          "entrepreneur",        "--container", "ip",
          "--out",        File("ip.csr"),   "--key-algorithm", testCase.keyAlgorithm, "--surname",   "Иванов",
          "--given-name", "Иван",           "--common-name",   "ИП Иванов",           "--snils",     "11223344595",
          "--ogrnip",     "304500116000157"},
         environment);
  ASSERT_EQ(entrepreneur.exitStatus, 0) << entrepreneur.err;
  for (const char* file : {"org.csr", "me.csr", "ip.csr"}) {
    const ToolResult check = Zt({"request", "check", File(file), "--json"});
    EXPECT_EQ(check.exitStatus, 0) << file << check.out;
    // file is a char pointer, so one side has to be a std::string for == to compare the text and
    // not the addresses.
    const std::string kind = file == std::string("org.csr")  ? "organisation"
                             : file == std::string("me.csr") ? "person"
                                                             : "entrepreneur";
    // Between Python sets >= means "contains at least", so a builder may add further extensions,
    // but these three have to be there.
    EXPECT_EQ(CheckJson(store_->Directory(), check.out,
                        "v['clean'] and v['findings'] == [] and v['signature']['verified'] and v['kind'] == '" + kind +
                            "' and v['key']['parameter_set'] == '" + testCase.parameterSet +
                            "' and {e['name'] for e in v['extensions']} >= {'subjectSignTool', 'keyUsage', "
                            "'extendedKeyUsage'}"),
              "")
        << file << check.out;
  }
  const ToolResult organisationCheck = Zt({"request", "check", File("org.csr"), "--json"});
  // The organisation's request shows which rules were used, because its INN is stored differently
  // under each. The attribute is looked up by its Latin short name and must carry the Russian
  // label.
  EXPECT_EQ(CheckJson(store_->Directory(), organisationCheck.out,
                      std::string("v['subject_rules'] == '") + testCase.subjectRules +
                          "' and [a['label'] for a in v['subject'] if a['short_name'] == 'OGRN'] == ['ОГРН']"),
            "")
      << organisationCheck.out;
}

// Both builders run with every key algorithm, and both sets of rules occur with each builder. No
// --paramset is passed, so the OIDs are the defaults: the two 256-bit algorithms share one, and
// gost2012-512 has its own. A changed default has to be changed here as well.
INSTANTIATE_TEST_SUITE_P(
    Builders, ZtRequestCheckBuilderTest,
    ::testing::Values(BuilderCase{"Module2001", "module", "gost2001", "2011", "1.2.643.2.2.35.1"},
                      BuilderCase{"Library2001", "library", "gost2001", "2011", "1.2.643.2.2.35.1"},
                      BuilderCase{"Module2012_256", "module", "gost2012-256", "2021", "1.2.643.2.2.35.1"},
                      BuilderCase{"Library2012_256", "library", "gost2012-256", "2021", "1.2.643.2.2.35.1"},
                      BuilderCase{"Module2012_512", "module", "gost2012-512", "2021", "1.2.643.7.1.2.1.2.1"},
                      BuilderCase{"Library2012_512", "library", "gost2012-512", "2011", "1.2.643.7.1.2.1.2.1"}),
    CaseName());

// A request made without zt, with nothing but a country and a common name, must be readable and
// properly signed and still fail for what it lacks.
TEST_F(ZtTest, PlainOpensslRequestFailsNamingTheMissingFields) {
  if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
  const ToolResult key = RunProgram(store_->Directory(), {"openssl", "genpkey", "-engine", "gost", "-algorithm",
                                                          "gost2012_256", "-pkeyopt", "paramset:A", "-out", "key.pem"});
  ASSERT_EQ(key.exitStatus, 0) << key.err;
  // The digest has to fit the key: a 256-bit GOST 2012 key signs with the 256-bit Streebog hash
  // that -md_gost12_256 selects. No extensions are asked for, so all three required ones are
  // missing.
  const ToolResult request =
      RunProgram(store_->Directory(), {"openssl", "req", "-engine", "gost", "-new", "-key", "key.pem", "-md_gost12_256",
                                       "-subj", "/C=RU/CN=Ivanov Ivan", "-out", "plain.csr"});
  ASSERT_EQ(request.exitStatus, 0) << request.err;
  const ToolResult text = Zt({"request", "check", "plain.csr"});
  EXPECT_EQ(text.exitStatus, 1) << text.err;
  for (const char* missing : {"SN: is missing", "GN: is missing", "SNILS: is missing", "keyUsage: is missing"}) {
    EXPECT_NE(text.out.find(missing), std::string::npos) << missing << "\n" << text.out;
  }
  // The signature is judged apart from the fields, so missing fields do not stop it from being
  // verified.
  EXPECT_NE(text.out.find("signature:     verified\n"), std::string::npos) << text.out;
  const ToolResult json = Zt({"request", "check", "plain.csr", "--json"});
  EXPECT_EQ(json.exitStatus, 1);
  // With no OGRN or OGRNIP in the subject the request counts as a person's. The set holds all that
  // a person's request must have beyond the common name; INN is not in it, so it is optional.
  // Findings with another problem text are filtered out and not compared.
  EXPECT_EQ(CheckJson(store_->Directory(), json.out,
                      "v['kind'] == 'person' and not v['clean'] and "
                      "{f['attribute'] for f in v['findings'] if f['problem'] == 'is missing'} == "
                      "{'SN', 'GN', 'SNILS', 'subjectSignTool', 'keyUsage', 'extendedKeyUsage'}"),
            "")
      << json.out;
}

// Status 2 means that no check took place: an argument is missing or wrong, or the file is
// unreadable or holds no request. It must not be confused with 1, the answer for a request that
// breaks a rule. No GOST engine is needed, as nothing is signed.
TEST_F(ZtTest, RequestCheckUsageErrors) {
  WriteFile(File("not-a-request.txt"), "hello\n");
  // none.csr is never written, so it stands for a file that cannot be read. The last row combines
  // two mistakes, a file without a request and an unknown year, and expects the message about the
  // year.
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"request", "check"}, "missing arguments"},
      {{"request", "check", File("none.csr")}, "cannot read"},
      {{"request", "check", File("not-a-request.txt")}, "holds no certificate request"},
      {{"request", "check", File("not-a-request.txt"), "--subject-rules", "2030"}, "is not 2011 or 2021"},
  };
  for (const auto& testCase : cases) {
    const ToolResult result = Zt(testCase.arguments);
    EXPECT_EQ(result.exitStatus, 2) << testCase.message;
    EXPECT_NE(result.err.find(testCase.message), std::string::npos) << result.err;
  }
}

// The same check after writing: a person's INN for an organisation passes the field
// checks before the token work (it is a valid INN) but breaks the 2011 rule that an
// organisation's INN is the legal entity's.
TEST_F(ZtTest, RequestCreateFailsOnABrokenRuleUnlessNoCheck) {
  if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
  // 500100732259 has correct check digits, so it is a valid INN, but a person's: a legal entity's
  // would begin with 00 in this 12-digit form.
  const std::vector<std::string> create = {"request",       "create",       "--kind",         "organisation",
                                           "--container",   "org",          "--out",          File("o.csr"),
                                           "--inn",         "500100732259", "--ogrn",         "1027700132195",
                                           "--common-name", "ООО Ромашка",  "--organization", "ООО Ромашка"};
  const ToolResult checked = Zt(create);
  EXPECT_EQ(checked.exitStatus, 1) << checked.err;
  EXPECT_NE(checked.err.find("INN: is not a legal entity's INN"), std::string::npos) << checked.err;
  // The check runs after the work on the token, so a failure undoes nothing: the request file and
  // the container with its keys stay, and the message says so.
  EXPECT_NE(checked.err.find("the container org are kept"), std::string::npos) << checked.err;
  EXPECT_TRUE(FileExists(File("o.csr")));
  // On success the path of the request is printed here. A script that reads it gets nothing when a
  // rule is broken.
  EXPECT_EQ(checked.out, "");
  std::vector<std::string> again = create;
  // The container org is left from the first call, so --existing is needed to make a request for
  // its keys. The second --out overrides the one already in the list, as the printed path o2.csr
  // shows.
  again.insert(again.end(), {"--existing", "--no-check", "--out", File("o2.csr")});
  const ToolResult unchecked = Zt(again);
  EXPECT_EQ(unchecked.exitStatus, 0) << unchecked.err;
  EXPECT_EQ(unchecked.out, File("o2.csr") + "\n");
}

// The library writes "-" as a file of that name: the check reads that file, not standard input.
TEST_F(ZtTest, RequestCreateChecksTheFileNamedDash) {
  if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
  // Standard input holds text that is no request. If the check after writing took "-" for standard
  // input, it would read this and the command would fail.
  const ToolResult created =
      ZtWithInput({"request", "create", "--kind", "person", "--container", "me", "--out", "-", "--surname", "Иванов",
                   "--given-name", "Иван", "--common-name", "Иванов Иван", "--snils", "11223344595"},
                  "not a request\n");
  EXPECT_EQ(created.exitStatus, 0) << created.err;
  // File() puts the directory in front of the name, so this "-" is a path and not the sign for
  // standard input.
  EXPECT_EQ(Zt({"request", "check", File("-")}).exitStatus, 0);
}

// Runs the same batch twice, with the second row corrected in between. A broken rule must not stop
// the other rows, and the next run must pick up where the failed row left off.
TEST_F(ZtTest, RequestBatchRecordsABrokenRuleAndMakesTheRequestOnTheNextRun) {
  if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
  WriteFile(File("staff.csv"),
            "kind,container,common-name,organization,ogrn,inn\n"
            "organisation,good,ООО Ромашка,ООО Ромашка,1027700132195,007707083893\n"
            "organisation,bad,ООО Ромашка,ООО Ромашка,1027700132195,500100732259\n");
  const ToolResult first = Zt({"request", "batch", File("staff.csv"), "--out-dir", File("out")});
  // One bad row is enough for status 1, although the first row was carried out in full.
  EXPECT_EQ(first.exitStatus, 1) << first.err;
  EXPECT_NE(first.out.find("line 2 good: done\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("line 3 bad: invalid: the request breaks a rule; INN: is not a legal entity's INN"),
            std::string::npos)
      << first.out;
  // Unlike request create, which keeps the file, the batch leaves no request under the final name
  // when a rule is broken, so a file in the output directory has passed the check.
  EXPECT_FALSE(FileExists(File("out/bad.csr")));
  WriteFile(File("staff.csv"),
            "kind,container,common-name,organization,ogrn,inn\n"
            "organisation,good,ООО Ромашка,ООО Ромашка,1027700132195,007707083893\n"
            "organisation,bad,ООО Ромашка,ООО Ромашка,1027700132195,007707083893\n");
  const ToolResult second = Zt({"request", "batch", File("staff.csv"), "--out-dir", File("out")});
  EXPECT_EQ(second.exitStatus, 0) << second.out << second.err;
  // The container "bad" and its keys stayed on the token after the first run. The batch makes the
  // new request for those keys instead of failing on the name or creating a second pair.
  EXPECT_NE(second.out.find("line 3 bad: done (request for the existing container)"), std::string::npos) << second.out;
  EXPECT_EQ(Zt({"request", "check", File("out/bad.csr")}).exitStatus, 0);
}

}  // namespace
}  // namespace zt::test
