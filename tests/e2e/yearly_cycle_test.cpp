// The yearly cycle end to end with the test CA: certificates valid for 1 day and for 400
// days, `report --expiring 30`, the renewal of a 2001 container under the 2011 rules to a
// 2012-256 one under the 2021 rules, the check of the renewed request, and the renewal of
// every expiring container at once. The same on the software token directly, through
// OpenSC's pkcs11-spy and through p11-kit's proxy (which finds the software token through
// a module file of the test's own home folder).
#include <unistd.h>

#include <ctime>
#include <ostream>

#include "e2e_fixture.h"
#include "fixtures/test_ca.h"

namespace zt::test {
namespace {

// The script sits in a scripts folder beside the test source directory. It is run with the store's
// directory as its first argument to RunProgram, so the CA folder "ca" and the request and
// certificate names handed to it are relative to the place where File() puts its files.
const std::string kTestCa = std::string(ZT_TEST_SOURCE_DIR) + "/../scripts/test-ca";
constexpr char kSpyPath[] = "/usr/lib/x86_64-linux-gnu/pkcs11/pkcs11-spy.so";
constexpr char kProxyPath[] = "/usr/lib/x86_64-linux-gnu/p11-kit-proxy.so";

// Decides which module zt loads. kDirect adds nothing to the environment, while the other two
// point ZTCORE_MODULE at a forwarding library.
enum class Route { kDirect, kSpy, kP11KitProxy };

struct RouteCase {
  const char* name;
  Route route;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RouteCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const RouteCase& testCase, std::ostream* out) { *out << testCase.name; }

// Gives the UTC year as text, for comparison with the suffix zt puts on a renewed container's
// name. tm_year counts from 1900, so 125 becomes "2025".
std::string ThisYear() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  return std::to_string(parts.tm_year + 1900);
}

// Runs the same tests over each route. SetUp turns the route into environment changes and, for
// p11-kit under root, a command prefix; Run applies both to each zt call, so the test bodies need
// not know how the token is reached. The CA commands go through RunProgram without either.
class ZtYearlyCycleTest : public ZtTest, public ::testing::WithParamInterface<RouteCase> {
 protected:
  // A GTEST_SKIP here leaves SetUp at once, but one inside SetUpProxy leaves just that helper:
  // SetUp then goes on to create the CA, and GoogleTest still leaves out the test body.
  void SetUp() override {
    if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
    const Route route = GetParam().route;
    if (route == Route::kSpy) {
      if (access(kSpyPath, R_OK) != 0) GTEST_SKIP() << kSpyPath << " is not installed";
      environment_ = {
          {"ZTCORE_MODULE", kSpyPath}, {"PKCS11SPY", SoftTokenPath()}, {"PKCS11SPY_OUTPUT", File("spy.log")}};
    }
    if (route == Route::kP11KitProxy) SetUpProxy();
    // The modules' own blocks are reported as leaks once zt has unloaded them.
    if (route != Route::kDirect) {
      // Has to come after the route's settings, because both branches above assign the whole map
      // and would drop this entry. Options already set are kept and the new one goes last:
      // "abort_on_error=1" becomes "abort_on_error=1:detect_leaks=0".
      const char* asan = std::getenv("ASAN_OPTIONS");
      environment_["ASAN_OPTIONS"] =
          std::string(asan != nullptr ? asan : "") + (asan != nullptr ? ":" : "") + "detect_leaks=0";
    }
    // Creates the CA folder that Issue and the renewed certificate's issuing later refer to as
    // "ca".
    const ToolResult ca = RunProgram(store_->Directory(), {kTestCa, "init", "ca"});
    ASSERT_EQ(ca.exitStatus, 0) << ca.err;
  }

  // p11-kit reads a user's module files only when the program does not run as root; as
  // root, zt runs in a user namespace of its own, where it does not.
  void SetUpProxy() {
    if (access(kProxyPath, R_OK) != 0) GTEST_SKIP() << kProxyPath << " is not installed";
    const std::string home = File("home");
    const std::string modules = home + "/.config/pkcs11/modules";
    // The folder chain has to exist before the module files are written into it.
    ASSERT_EQ(RunProgram(store_->Directory(), {"mkdir", "-p", modules}).exitStatus, 0);
    WriteFile(modules + "/ztpkcs11.module", "module: " + SoftTokenPath() + "\n");
    // The machine's other modules stay out of zt's view.
    for (const char* other : {"opensc-pkcs11", "softhsm2", "p11-kit-trust"}) {
      // disable-in goes by the name of the running program, so the setting takes effect for a
      // process called zt.
      WriteFile(modules + "/" + other + ".module", "disable-in: zt\n");
    }
    // HOME leads p11-kit to the module files just written. The proxy gathers the slots of several
    // modules behind one library, so the token is named by its label.
    environment_ = {{"ZTCORE_MODULE", kProxyPath}, {"HOME", home}, {"ZTCORE_TOKEN", kTestTokenLabel}};
    // unshare -U without a user mapping makes the process see itself as the overflow user instead
    // of root. The trial run with "true" comes first because a kernel or container may forbid user
    // namespaces; prefix_ is filled only once that has worked.
    if (geteuid() == 0) {
      if (RunProgram(store_->Directory(), {"unshare", "-U", "true"}).exitStatus != 0) {
        GTEST_SKIP() << "no user namespace here, and p11-kit reads no module files of root's";
      }
      prefix_ = {"unshare", "-U"};
    }
  }

  // Runs zt over the chosen route. An entry in extra replaces one of the same name for this call
  // alone, since the fixture's map is copied first. With a prefix the command becomes "unshare -U
  // <tool> <arguments>", which Zt cannot express, so RunProgram is called directly.
  ToolResult Run(const std::vector<std::string>& arguments, const EnvironmentChanges& extra = {}) {
    EnvironmentChanges environment = environment_;
    for (const auto& [name, value] : extra) environment[name] = value;
    if (prefix_.empty()) return Zt(arguments, environment);
    std::vector<std::string> program = prefix_;
    program.push_back(ToolPath());
    program.insert(program.end(), arguments.begin(), arguments.end());
    // emplace leaves a LANG that is already in the map alone and adds the Russian locale
    // otherwise.
    environment.emplace("LANG", "ru_RU.UTF-8");
    return RunProgram(store_->Directory(), program, environment);
  }

  // Has the CA sign name.csr for the given number of days and installs the result in the container
  // of the same name. The request must already lie at File(name + ".csr"), and container and file
  // must share the name. A failed assertion ends this helper, not the calling test.
  void Issue(const std::string& name, const std::string& days) {
    const ToolResult issued =
        RunProgram(store_->Directory(), {kTestCa, "issue", "ca", name + ".csr", name + ".cer", days});
    ASSERT_EQ(issued.exitStatus, 0) << issued.err;
    const ToolResult installed = Run({"cert", "install", File(name + ".cer"), name});
    ASSERT_EQ(installed.exitStatus, 0) << installed.err;
  }

 private:
  // Stays empty on the direct route, apart from which each route sets at least ZTCORE_MODULE and
  // ASAN_OPTIONS.
  EnvironmentChanges environment_;
  // Words placed before the tool's path; empty means zt is started through Zt.
  std::vector<std::string> prefix_;
};

TEST_P(ZtYearlyCycleTest, ReportRenewAndCheck) {
  const ToolResult organisation = Run({"request",         "create",       "--kind",          "organisation",
                                       "--container",     "romashka",     "--out",           File("romashka.csr"),
                                       "--key-algorithm", "gost2001",     "--subject-rules", "2011",
                                       "--inn",           "007707083893", "--ogrn",          "1027700132195",
                                       "--kpp",           "773601001",    "--common-name",   "ООО Ромашка",
                                       "--organization",  "ООО Ромашка",  "--title",         "Директор",
                                       "--surname",       "Иванов",       "--given-name",    "Иван",
                                       "--country",       "RU",           "--email",         "info@romashka.example"});
  ASSERT_EQ(organisation.exitStatus, 0) << organisation.err;
  const ToolResult person = Run({"request", "create", "--kind", "person", "--container", "ivanova", "--out",
                                 File("ivanova.csr"), "--surname", "Иванова", "--given-name", "Анна", "--common-name",
                                 "Иванова Анна", "--snils", "11223344595", "--inn", "500100732259"});
  ASSERT_EQ(person.exitStatus, 0) << person.err;
  // With a 30-day window, 1 day falls inside and 400 days falls outside, so just romashka may show
  // up as expiring.
  Issue("romashka", "1");
  Issue("ivanova", "400");
  // The report's JSON is expected to say logged_in, so the PIN is handed over in the environment.
  const EnvironmentChanges pin = {{"ZT_PIN", kDefaultUserPin}};

  const ToolResult expiring = Run({"report", "--expiring", "30", "--json"}, pin);
  // Status 1 goes with a certificate found to be expiring, not with a failed run: the plain report
  // further down ends with 0 on the same token.
  EXPECT_EQ(expiring.exitStatus, 1) << expiring.err;
  // CheckJson evaluates the Python expression with v as the parsed output and returns an empty
  // text when it holds. Comparing the whole list also proves that ivanova is absent.
  EXPECT_EQ(
      CheckJson(store_->Directory(), expiring.out,
                "len(v) == 1 and v[0]['logged_in'] and [(c['name'], c['certificate']['common_name'], "
                "c['certificate']['days_left']) for c in v[0]['containers']] == [('romashka', 'ООО Ромашка', 1)]"),
      "")
      << expiring.out;

  // No container name is given, so zt has to derive one from the old name and the year, for
  // example romashka-2025.
  const ToolResult renewed = Run({"request", "renew", "romashka", "--key-algorithm", "gost2012-256", "--subject-rules",
                                  "2021", "--out", File("renewed.csr")});
  ASSERT_EQ(renewed.exitStatus, 0) << renewed.err;
  const std::string newName = "romashka-" + ThisYear();
  EXPECT_EQ(renewed.out, newName + "\n" + File("renewed.csr") + "\n");
  const ToolResult check = Run({"request", "check", File("renewed.csr"), "--json"});
  EXPECT_EQ(check.exitStatus, 0) << check.out;
  // The subject is compared as a whole, so a lost or added attribute fails. The 2011 rules took
  // the organisation's INN padded to twelve digits, 007707083893; under the 2021 rules it must
  // come back as INNLE with ten, 7707083893. The KPP must survive as text in unstructuredName.
  EXPECT_EQ(CheckJson(store_->Directory(), check.out,
                      "v['clean'] and v['kind'] == 'organisation' and v['subject_rules'] == '2021' and "
                      "v['key']['oid'] == '1.2.643.7.1.1.1.1' and "
                      "{a['short_name']: a['value'] for a in v['subject']} == {'SN': 'Иванов', 'GN': 'Иван', "
                      "'CN': 'ООО Ромашка', 'C': 'RU', 'emailAddress': 'info@romashka.example', 'INNLE': "
                      "'7707083893', 'OGRN': '1027700132195', 'O': 'ООО Ромашка', 'title': 'Директор', "
                      "'unstructuredName': 'КПП=773601001'}"),
            "")
      << check.out;

  // The old container keeps its certificate; the new one waits for its own.
  const ToolResult after = Run({"report", "--json"}, pin);
  EXPECT_EQ(after.exitStatus, 0) << after.err;
  // The order of the list matters: containers are expected sorted by name. ivanova was requested
  // without a key algorithm and is expected to have a gost2001 key.
  EXPECT_EQ(CheckJson(store_->Directory(), after.out,
                      "[(c['name'], c['key_algorithm'], c['certificate'] is not None) for c in v[0]['containers']] == "
                      "[('ivanova', 'gost2001', True), ('romashka', 'gost2001', True), ('" +
                          newName + "', 'gost2012-256', False)]"),
            "")
      << after.out;
  // Issue does not fit here, because the file is called renewed while the container carries the
  // year in its name.
  const ToolResult issued =
      RunProgram(store_->Directory(), {kTestCa, "issue", "ca", "renewed.csr", "renewed.cer", "400"});
  ASSERT_EQ(issued.exitStatus, 0) << issued.err;
  EXPECT_EQ(Run({"cert", "install", File("renewed.cer"), newName}).exitStatus, 0);
  // Looks for a signing call in the spy's log, which shows that zt really went through the spy and
  // not straight to the software token.
  if (GetParam().route == Route::kSpy) {
    EXPECT_NE(FileText(File("spy.log")).find("C_Sign"), std::string::npos) << "the spy saw no signature";
  }
}

// Two certificates inside the window and one outside it show both what the batch picks and what it
// leaves. The second run depends on the containers and request files left by the first.
TEST_P(ZtYearlyCycleTest, BatchRenewsWhatExpiresAndSkipsItOnTheNextRun) {
  for (const char* name : {"first", "second", "later"}) {
    const ToolResult request = Run({"request", "create", "--kind", "person", "--container", name, "--out",
                                    File(std::string(name) + ".csr"), "--surname", "Иванов", "--given-name", "Иван",
                                    "--common-name", std::string("Иванов ") + name, "--snils", "11223344595"});
    ASSERT_EQ(request.exitStatus, 0) << request.err;
  }
  Issue("first", "1");
  Issue("second", "1");
  Issue("later", "400");
  const std::string year = ThisYear();
  const ToolResult batch = Run({"request", "renew", "--batch", "--within", "30", "--out-dir", File("renewals"),
                                "--key-algorithm", "gost2012-512"});
  EXPECT_EQ(batch.exitStatus, 0) << batch.out << batch.err;
  // The exact match also fixes the order of the lines and proves that "later" is not mentioned.
  EXPECT_EQ(batch.out, "first: done: first-" + year + " (" + File("renewals") + "/first-" + year +
                           ".csr)\nsecond: done: second-" + year + " (" + File("renewals") + "/second-" + year +
                           ".csr)\n");
  EXPECT_EQ(FileText(File("renewals/summary.txt")), batch.out);
  const ToolResult check = Run({"request", "check", File("renewals/first-" + year + ".csr"), "--json"});
  EXPECT_EQ(check.exitStatus, 0) << check.out;
  // The key identifier ends in 2 for the 512-bit key, where the 256-bit one in the test above ends
  // in 1. The common name shows that the request was filled from the right certificate.
  EXPECT_EQ(CheckJson(store_->Directory(), check.out,
                      "v['key']['oid'] == '1.2.643.7.1.1.1.2' and v['kind'] == 'person' and "
                      "[a['value'] for a in v['subject'] if a['short_name'] == 'CN'] == ['Иванов first']"),
            "")
      << check.out;
  // --within is left out, and the default window still has to take in 1 day and leave out 400. The
  // output folder must be the same as before, since a renewal is skipped when both its container
  // and its request exist.
  const ToolResult again = Run({"request", "renew", "--batch", "--out-dir", File("renewals")});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(again.out, "first: skipped (first-" + year + " and its request exist)\nsecond: skipped (second-" + year +
                           " and its request exist)\n");
}

// Both parameterised tests run over the three routes, which makes six runs.
INSTANTIATE_TEST_SUITE_P(Routes, ZtYearlyCycleTest,
                         ::testing::Values(RouteCase{"SoftwareToken", Route::kDirect},
                                           RouteCase{"Pkcs11Spy", Route::kSpy},
                                           RouteCase{"P11KitProxy", Route::kP11KitProxy}),
                         CaseName());

// Renewal failures, tested on the software token directly, since a refusal by zt does not depend
// on the route.
class ZtRenewTest : public ZtTest {
 protected:
  void SetUp() override {
    if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
    ASSERT_EQ(RunProgram(store_->Directory(), {kTestCa, "init", "ca"}).exitStatus, 0);
  }
};

// A subject zt cannot write again (serialNumber is no request field) makes nothing.
TEST_F(ZtRenewTest, AnAttributeOutsideTheRequestFieldsFailsNamingItAndMakesNothing) {
  ASSERT_EQ(Zt({"request", "create", "--kind", "person", "--container", "odd", "--out", File("odd.csr"), "--surname",
                "Иванов", "--given-name", "Иван", "--common-name", "Иванов Иван", "--snils", "11223344595"})
                .exitStatus,
            0);
  // openssl is called directly because the certificate's subject must differ from the request's:
  // -subj replaces it and brings in serialNumber. -utf8 makes openssl read the Cyrillic name as
  // UTF-8.
  const ToolResult issued = RunProgram(store_->Directory(), {"openssl",
                                                             "x509",
                                                             "-engine",
                                                             "gost",
                                                             "-req",
                                                             "-in",
                                                             "odd.csr",
                                                             "-CA",
                                                             "ca/ca.pem",
                                                             "-CAkey",
                                                             "ca/ca.key",
                                                             "-CAcreateserial",
                                                             "-days",
                                                             "1",
                                                             "-md_gost94",
                                                             "-subj",
                                                             "/CN=Иванов Иван/serialNumber=42",
                                                             "-utf8",
                                                             "-outform",
                                                             "DER",
                                                             "-out",
                                                             "odd.cer"});
  ASSERT_EQ(issued.exitStatus, 0) << issued.err;
  ASSERT_EQ(Zt({"cert", "install", File("odd.cer"), "odd"}).exitStatus, 0);
  // Counted after the certificate is installed, so that any object left behind by the failed
  // renewal changes the number.
  const int objects = CountTokenObjects();
  const ToolResult renewed = Zt({"request", "renew", "odd", "--out", File("new.csr")});
  EXPECT_EQ(renewed.exitStatus, 1);
  EXPECT_NE(renewed.err.find("the subject's attribute 2.5.4.5 has no request field; nothing was made"),
            std::string::npos)
      << renewed.err;
  EXPECT_EQ(CountTokenObjects(), objects);
  EXPECT_FALSE(FileExists(File("new.csr")));
}

TEST_F(ZtRenewTest, WhatCannotBeRenewed) {
  // A container with a key pair and no certificate, for the rows that need an existing container.
  ASSERT_EQ(Zt({"container", "create", "bare"}).exitStatus, 0);
  // Status 2 stands for arguments zt rejects as such, status 1 for a well-formed command that
  // fails on what the token holds.
  const struct {
    std::vector<std::string> arguments;
    int exitStatus;
    const char* message;
  } cases[] = {
      {{"request", "renew"}, 2, "missing arguments"},
      {{"request", "renew", "bare", "--within", "3"}, 2, "--within and --out-dir go with --batch"},
      {{"request", "renew", "--batch", "--within", "x"}, 2, "is not a number of days"},
      {{"request", "renew", "--batch", "--container", "x"}, 2, "it takes --out-dir, not --container or --out"},
      {{"request", "renew", "bare", "--container", "bare"}, 2, "a name of its own"},
      {{"request", "renew", "missing"}, 1, "LIBR_CONTAINER_NOT_FOUND"},
      {{"request", "renew", "bare"}, 1, "container bare holds no certificate to renew"},
  };
  // EXPECT is used instead of ASSERT so that one failing row does not hide the rows after it.
  for (const auto& testCase : cases) {
    const ToolResult result = Zt(testCase.arguments);
    EXPECT_EQ(result.exitStatus, testCase.exitStatus) << testCase.message << result.err;
    EXPECT_NE(result.err.find(testCase.message), std::string::npos) << result.err;
  }
  // The two objects are those of "bare" itself, so none of the refused commands created a key.
  EXPECT_EQ(CountTokenObjects(), 2);
}

}  // namespace
}  // namespace zt::test
