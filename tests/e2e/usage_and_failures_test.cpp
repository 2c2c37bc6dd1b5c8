// What zt says and leaves behind when it is used wrongly (exit status 2) or when the
// work fails (exit status 1), and `zt error`, `--help`, `--version`.
#include <ostream>

#include "e2e_fixture.h"

namespace zt::test {
namespace {

// "{dir}" in an argument stands for the test's temporary directory.
std::vector<std::string> WithDirectory(std::vector<std::string> arguments, const std::string& directory) {
  for (auto& argument : arguments) {
    for (auto at = argument.find("{dir}"); at != std::string::npos; at = argument.find("{dir}")) {
      argument.replace(at, 5, directory);
    }
  }
  return arguments;
}

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;  // part of the message on standard error
};
void PrintTo(const UsageCase& testCase, std::ostream* out) { *out << testCase.name; }

class ZtUsageTest : public ZtTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ZtUsageTest, ExitsWithStatusTwoAndLeavesTheTokenUntouched) {
  WriteFile(File("unknown-field.txt"), "surname=Ivanov\nfavourite-colour=blue\n");
  WriteFile(File("bad-kpp.txt"), "kpp=77360100\n");
  const ToolResult result = Zt(WithDirectory(GetParam().arguments, store_->Directory()));
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.err.rfind("zt: ", 0), 0u) << result.err;
  const std::string message = WithDirectory({GetParam().message}, store_->Directory())[0];
  EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(FileExists(File("out.csr")));
  EXPECT_FALSE(FileExists(File("ztcore.log"))) << "the library was not started";
  EXPECT_EQ(CountTokenObjects(), 0);
}

const std::vector<std::string> kRequest = {
    "request",   "create", "--kind",       "person", "--container",   "c",           "--out",   "{dir}/out.csr",
    "--surname", "Иванов", "--given-name", "Иван",   "--common-name", "Иванов Иван", "--snils", "11223344595"};
std::vector<std::string> Request(std::vector<std::string> changes) {
  std::vector<std::string> arguments = kRequest;
  arguments.insert(arguments.end(), changes.begin(), changes.end());
  return arguments;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZtUsageTest,
    ::testing::Values(
        UsageCase{"NoSubcommand", {}, "missing subcommand"},
        UsageCase{"UnknownSubcommand", {"frobnicate"}, "unknown subcommand 'frobnicate'"},
        UsageCase{"UnknownAction", {"token", "burn"}, "unknown subcommand 'token burn'"},
        UsageCase{"MissingAction", {"cert"}, "missing subcommand after 'cert'"},
        UsageCase{"UnknownOption", {"container", "create", "--colour", "red", "c"}, "unknown option '--colour'"},
        UsageCase{"UnknownLeadingOption", {"--verbose", "dump"}, "unknown option '--verbose'"},
        UsageCase{"MissingLabel", {"token", "init"}, "missing option '--label'"},
        UsageCase{"LabelTooLong", {"token", "init", "--label", std::string(33, 'x')}, "longer than 32 bytes"},
        UsageCase{"LabelNotUtf8", {"token", "init", "--label", "\xC3\x28"}, "the label is not valid UTF-8"},
        UsageCase{"TokenInitWithToken", {"token", "init", "--label", "t", "--token", "x"}, "takes no --token"},
        UsageCase{"MissingContainerName", {"container", "create"}, "missing arguments"},
        UsageCase{"ExtraArgument", {"container", "create", "a", "b"}, "unexpected argument 'b'"},
        UsageCase{"ContainerNameNotUtf8", {"container", "create", "\xFF"}, "the container name is not valid UTF-8"},
        UsageCase{"MissingKind",
                  {"request", "create", "--container", "c", "--out", "{dir}/out.csr"},
                  "missing option '--kind'"},
        UsageCase{"MissingContainer",
                  {"request", "create", "--kind", "person", "--out", "{dir}/out.csr"},
                  "missing option '--container'"},
        UsageCase{
            "MissingOut", {"request", "create", "--kind", "person", "--container", "c"}, "missing option '--out'"},
        UsageCase{"UnknownKind", Request({"--kind", "company"}), "unknown kind 'company'"},
        UsageCase{"OutputFolderMissing", Request({"--out", "{dir}/missing/out.csr"}),
                  "--out: the folder {dir}/missing does not exist"},
        UsageCase{"CertificateFileMissing",
                  {"cert", "install", "{dir}/missing.cer", "c"},
                  "the certificate: cannot read {dir}/missing.cer: No such file or directory\n"},
        UsageCase{"CertificateFileHoldsNoCertificate",
                  {"cert", "install", "{dir}/bad-kpp.txt", "c"},
                  "{dir}/bad-kpp.txt holds no certificate (DER, base64 or PEM)\n"},
        UsageCase{"CertificateArgumentsSwapped",
                  {"cert", "install", "c", "{dir}/bad-kpp.txt"},
                  "cannot read c: No such file or directory; the certificate file comes first: zt cert install "
                  "FILE NAME\n"},
        UsageCase{"CertificateOutputFolderMissing",
                  {"cert", "get", "c", "{dir}/missing/c.pem"},
                  "the output file: the folder {dir}/missing does not exist"},
        UsageCase{"TwelveDigitInnOfAnOrganisationUnder2021Rules",
                  {"request", "create", "--kind", "organisation", "--container", "c", "--out", "{dir}/out.csr",
                   "--common-name", "Ромашка", "--organization", "Ромашка", "--ogrn", "1027700132195", "--inn",
                   "007707083893", "--subject-rules", "2021"},
                  "--inn '007707083893': under the 2021 subject rules an organisation's INN has ten digits; write "
                  "7707083893\n"},
        UsageCase{"UnknownTemplates", {"container", "create", "c", "--templates", "fancy"},
                  "--templates: 'fancy' is not one of standard, specified, auto"},
        UsageCase{"BadEmail", Request({"--email", "ivanov at example.ru"}),
                  "--email 'ivanov at example.ru' is not an address"},
        UsageCase{"FieldNotUtf8", Request({"--surname", "\xD0"}), "the value of 'surname' is not valid UTF-8"},
        UsageCase{"FieldsFileMissing", Request({"--fields", "{dir}/no-such-file"}), "--fields: cannot read"},
        UsageCase{"FieldsFileUnknownKey", Request({"--fields", "{dir}/unknown-field.txt"}),
                  "unknown field 'favourite-colour'"},
        UsageCase{"PinFileMissing",
                  {"container", "create", "--pin-file", "{dir}/no-such-pin", "c"},
                  "--pin-file: cannot read"},
        UsageCase{"PinFileIsDirectory", {"--pin-file", "{dir}", "container", "create", "c"}, "--pin-file: cannot read"},
        UsageCase{"SoPinFileMissing",
                  {"token", "init", "--label", "t", "--so-pin-file", "{dir}/no-such-pin"},
                  "--so-pin-file: cannot read"},
        UsageCase{"BadInn", Request({"--inn", "123456789012"}), "--inn '123456789012' has wrong check digits"},
        UsageCase{"ShortOgrnip", Request({"--ogrnip", "30450011600015"}), "must be 15 digits"},
        UsageCase{"LowerCaseCountry", Request({"--country", "ru"}), "--country 'ru' must be two capital Latin letters"},
        UsageCase{"EntrepreneurWithoutOgrnip", Request({"--kind", "entrepreneur"}),
                  "a request of kind entrepreneur needs --ogrnip"},
        UsageCase{"BadKppInFieldsFile", Request({"--fields", "{dir}/bad-kpp.txt"}), "--kpp '77360100' must be 9"},
        UsageCase{"ModuleMissing",
                  {"--module", "{dir}/no-such-module.so", "container", "create", "c"},
                  "--module: no readable module"},
        UsageCase{"CertificateArguments", {"cert", "get", "c"}, "usage: zt cert get NAME FILE"},
        UsageCase{"BadErrorCode", {"error", "0xZZ"}, "'0xZZ' is not an error code"},
        UsageCase{"ErrorCodeTooLarge", {"error", "0x100000000"}, "is not an error code"}),
    CaseName());

struct FailureCase {
  const char* name;
  std::vector<std::string> arguments;
  EnvironmentChanges environment;
  const char* message;  // zt's message on standard error (under a Russian locale)
};
void PrintTo(const FailureCase& testCase, std::ostream* out) { *out << testCase.name; }

class ZtFailureTest : public ZtTest, public ::testing::WithParamInterface<FailureCase> {};

// One line on standard error, zt's own (the library's log line stays in the log file):
// standard output stays empty, so that x=$(zt ...) captures results only.
TEST_P(ZtFailureTest, ExitsWithStatusOneAndTheLibrarysDescription) {
  const ToolResult result = Zt(WithDirectory(GetParam().arguments, store_->Directory()), GetParam().environment);
  EXPECT_EQ(result.exitStatus, 1);
  std::string message = GetParam().message;
  if (const auto at = message.find("{dir}"); at != std::string::npos) message.replace(at, 5, store_->Directory());
  EXPECT_EQ(result.err, message);
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(FileExists(File("out.csr")));
  EXPECT_EQ(CountTokenObjects(), 0) << "nothing half-made stays on the token";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZtFailureTest,
    ::testing::Values(
        // zt writes the request itself, and refuses a folder at its name before any token work.
        FailureCase{"OutputIsAFolder",
                    Request({"--out", "{dir}"}),
                    {},
                    "zt: cannot write {dir}: it is not a regular file\n"},
        FailureCase{"WrongPin",
                    {"container", "create", "c"},
                    {{"ZT_PIN", "0000000000"}},
                    "zt: error 0xa0 (CKR_PIN_INCORRECT): Функции передан неверный ПИН-код. The token reports a low "
                    "count of tries left before the user PIN locks.\n"},
        FailureCase{"DumpWithWrongPin",
                    {"dump"},
                    {{"ZT_PIN", "0000000000"}},
                    "zt: error 0xa0 (CKR_PIN_INCORRECT): Функции передан неверный ПИН-код. The token reports a low "
                    "count of tries left before the user PIN locks.\n"},
        FailureCase{"LibraryModuleMissing",
                    {"container", "create", "c"},
                    {{"ZTCORE_MODULE", "/nonexistent/libnone.so"}},
                    "zt: error 0x8000011 (LIBR_NOT_INITIALIZED): Библиотека cryptoki не инициализирована. cannot "
                    "load /nonexistent/libnone.so: /nonexistent/libnone.so: cannot open shared object file: No such "
                    "file or directory.\n"},
        FailureCase{"LibraryModuleWithoutFunctions",
                    {"container", "create", "c"},
                    {{"ZTCORE_MODULE", "libc.so.6"}},
                    "zt: error 0x8000011 (LIBR_NOT_INITIALIZED): Библиотека cryptoki не инициализирована. libc.so.6 "
                    "exports no C_Initialize and exports neither C_GetInterface nor C_GetFunctionList.\n"},
        FailureCase{"NoSuchContainerForRequest",
                    Request({"--existing"}),
                    {},
                    "zt: error 0x8000025 (LIBR_CONTAINER_NOT_FOUND): Контейнер не найден.\n"},
        FailureCase{"NoSuchContainerForCertificate",
                    {"cert", "get", "c", "{dir}/out.pem"},
                    {},
                    "zt: error 0x8000025 (LIBR_CONTAINER_NOT_FOUND): Контейнер не найден. Container: c.\n"},
        FailureCase{"AdministrationModuleMissing",
                    {"token", "list"},
                    {{"ZTCORE_MODULE", "/nonexistent/libnone.so"}},
                    "zt: cannot load the token module /nonexistent/libnone.so: /nonexistent/libnone.so: cannot open "
                    "shared object file: No such file or directory\n"},
        // A function table of null entries: refused as the library refuses it, no crash.
        FailureCase{"AdministrationModuleWithNullFunctions",
                    {"token", "list"},
                    {{"ZTCORE_MODULE", ZT_INTERFACE_MODULE_PATH}},
                    "zt: cannot use the token module " ZT_INTERFACE_MODULE_PATH
                    ": it has no C_Initialize in its function table\n"},
        // A hostile module's search: more handles than zt's buffer holds, or no end.
        FailureCase{
            "ContainerListSearchCountPastTheBuffer",
            {"container", "list"},
            {{"ZTCORE_MODULE", FaultProxyPath()}, {"ZTFAULT_MODULE", SoftTokenPath()}, {"ZTFAULT_FIND_COUNT", "65"}},
            "zt: the token module answered C_FindObjects with 65 objects where at most 64 were asked for\n"},
        FailureCase{
            "ContainerListSearchWithoutEnd",
            {"container", "list"},
            {{"ZTCORE_MODULE", FaultProxyPath()}, {"ZTFAULT_MODULE", SoftTokenPath()}, {"ZTFAULT_FIND_COUNT", "64"}},
            "zt: the token module's search was stopped after 100000 objects\n"},
        FailureCase{"ContainerListModuleWithNullFunctions",
                    {"container", "list"},
                    {{"ZTCORE_MODULE", ZT_INTERFACE_MODULE_PATH}},
                    "zt: cannot use the token module " ZT_INTERFACE_MODULE_PATH
                    ": it has no C_Initialize in its function table\n"}),
    CaseName());

// Outside a Russian locale an English sentence follows the description; the library's log
// line reaches the log file only, never standard output or standard error.
TEST_F(ZtTest, FailureMessageAddsEnglishOutsideARussianLocaleAndKeepsStandardOutputEmpty) {
  for (const char* locale : {"C.UTF-8", "en_GB.UTF-8"}) {
    const ToolResult result = Zt({"container", "create", "c"}, {{"ZT_PIN", "0000000000"}, {"LANG", locale}});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "zt: error 0xa0 (CKR_PIN_INCORRECT): Функции передан неверный ПИН-код. The PIN is incorrect. The token "
              "reports a low count of tries left before the user PIN locks.\n");
  }
  EXPECT_NE(FileText(File("ztcore.log")).find("Error code= 0xa0"), std::string::npos);
}

TEST_F(ZtTest, NoCheckSkipsTheCheckDigitsButNotTheForm) {
  std::vector<std::string> arguments =
      WithDirectory(Request({"--inn", "123456789012", "--no-check"}), store_->Directory());
  const ToolResult unchecked = Zt(arguments);
  EXPECT_EQ(unchecked.exitStatus, 0) << unchecked.err;
  EXPECT_TRUE(FileExists(File("out.csr")));
  const ToolResult shortInn =
      Zt(WithDirectory(Request({"--inn", "12345", "--no-check", "--container", "d"}), store_->Directory()));
  EXPECT_EQ(shortInn.exitStatus, 2);
  EXPECT_NE(shortInn.err.find("must be 10 or 12 digits"), std::string::npos) << shortInn.err;
}

TEST_F(ZtTest, ErrorPrintsTheNameAndDescriptionWithoutStartingTheLibrary) {
  const struct {
    const char* code;
    const char* locale;
    const char* text;
  } cases[] = {
      {"0x8000011", "ru_RU.UTF-8", "0x8000011 (LIBR_NOT_INITIALIZED): Библиотека cryptoki не инициализирована."},
      {"134217745", "ru_RU.UTF-8", "0x8000011 (LIBR_NOT_INITIALIZED): Библиотека cryptoki не инициализирована."},
      {"0X800002a", "ru_RU.UTF-8", "0x800002a (LIBR_CERT_READ_FAILED): Ошибка получения сертификата."},
      {"0x20", "ru_RU.UTF-8", "0x20 (CKR_DATA_INVALID): CKR_DATA_INVALID"},
      {"0", "ru_RU.UTF-8", "0x0 (CKR_OK): Функция выполнена успешно"},
      {"0x8000014", "C.UTF-8",
       "0x8000014 (LIBR_FILE_ERROR): Ошибка обращения к файлу. A file could not be read or written."},
  };
  for (const auto& testCase : cases) {
    const ToolResult result =
        Zt({"error", testCase.code}, {{"ZTCORE_MODULE", "/nonexistent/libnone.so"}, {"LANG", testCase.locale}});
    EXPECT_EQ(result.exitStatus, 0) << testCase.code;
    EXPECT_EQ(result.out, std::string(testCase.text) + "\n");
    EXPECT_EQ(result.err, "");
  }
  EXPECT_FALSE(FileExists(File("ztcore.log")));
}

TEST_F(ZtTest, ErrorSaysThatACodeIsUnknownAndExitsWithOne) {
  for (const char* code : {"0xdeadbeef", "0x8000019"}) {
    const ToolResult result = Zt({"error", code});
    EXPECT_EQ(result.exitStatus, 1) << code;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("zt: ") + code + " is not a known error code\n");
  }
}

TEST_F(ZtTest, HelpForTheToolAndEverySubcommand) {
  const std::vector<std::vector<std::string>> cases = {
      {"--help"},
      {"token", "--help"},
      {"token", "init", "--help"},
      {"token", "list", "--help"},
      {"container", "--help"},
      {"container", "create", "--help"},
      {"request", "create", "--help"},
      {"cert", "--help"},
      {"cert", "get", "--help"},
      {"cert", "install", "--help"},
      {"cert", "show", "--help"},
      {"container", "list", "--help"},
      {"container", "delete", "--help"},
      {"pin", "--help"},
      {"request", "batch", "--help"},
      {"cert", "install-batch", "--help"},
      {"pin", "change", "--help"},
      {"pin", "unblock", "--help"},
      {"dump", "--help"},
      {"error", "--help"},
  };
  for (const auto& arguments : cases) {
    const ToolResult result = Zt(arguments);
    EXPECT_EQ(result.exitStatus, 0) << arguments[0];
    EXPECT_EQ(result.out.rfind("Usage: zt", 0), 0u) << result.out;
    EXPECT_EQ(result.err, "");
  }
  const ToolResult requestHelp = Zt({"request", "create", "--help"});
  for (const char* field : {"--inn", "--ogrnip", "--snils", "--kpp", "--given-name", "--region", "--email"}) {
    EXPECT_NE(requestHelp.out.find(field), std::string::npos) << field;
  }
  const ToolResult version = Zt({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out, "zt " ZT_PROJECT_VERSION "\n");  // the one version, set in CMake
  EXPECT_EQ(CountTokenObjects(), 0);
}

}  // namespace
}  // namespace zt::test
