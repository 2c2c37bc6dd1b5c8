// zt dump: what it prints, and when it counts as failed (a refused login or search)
// rather than as a dump with attributes left out (a refused attribute).
#include <ostream>

#include "e2e_fixture.h"
#include "fixtures/outside_program_settings.h"
#include "fixtures/proxy_call_counts.h"

namespace zt::test {
namespace {

struct DumpCase {
  const char* name;
  EnvironmentChanges faults;
  int exitStatus;
  const char* err;
  bool labelsPrinted;
  const char* failedCall;   // met once, and refused; null for a dump that succeeds
  const char* neverCalled;  // the step after the refusal, never reached
};
void PrintTo(const DumpCase& testCase, std::ostream* out) { *out << testCase.name; }

class ZtDumpTest : public ZtTest, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(ZtDumpTest, PrintsTheObjectsOrReportsTheFailure) {
  ASSERT_EQ(Zt({"container", "create", "dumped"}).exitStatus, 0);
  EnvironmentChanges environment = GetParam().faults;
  environment["ZTFAULT_MODULE"] = SoftTokenPath();
  environment["ZTFAULT_COUNTS_FILE"] = File("counts");
  const ToolResult result = Zt({"dump", "--module", FaultProxyPath()}, environment);
  EXPECT_EQ(result.exitStatus, GetParam().exitStatus);
  EXPECT_EQ(ZtMessage(result.err), GetParam().err) << result.err;
  EXPECT_EQ(result.out.find("Attribute: CKA_LABEL ") != std::string::npos, GetParam().labelsPrinted) << result.out;
  const auto counts = ReadCallCounts(File("counts"));
  const auto calls = [&](const char* function) { return counts.contains(function) ? counts.at(function) : 0UL; };
  if (GetParam().failedCall == nullptr) {
    EXPECT_NE(result.out.find("Object: CKO_PUBLIC_KEY\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Attribute: CKA_ID Value: 64756d706564\n"), std::string::npos) << result.out;
    EXPECT_GT(calls("C_GetAttributeValue"), 0UL);
    return;
  }
  // The dump stopped at the refused call: nothing printed, the next step never taken.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(calls(GetParam().failedCall), 1UL);
  EXPECT_EQ(calls(GetParam().neverCalled), 0UL);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ZtDumpTest,
    ::testing::Values(
        DumpCase{"NoFault", {}, 0, "", true, nullptr, nullptr},
        DumpCase{
            "RefusedAttributeIsLeftOut", {{"ZTFAULT_REFUSE_ATTRIBUTE", "0x3:0x11"}}, 0, "", false, nullptr, nullptr},
        DumpCase{"RefusedLogin",
                 {{"ZTFAULT_FAIL", "C_Login:1:0xa0"}},
                 1,
                 "zt: error 0xa0 (CKR_PIN_INCORRECT): Функции передан неверный ПИН-код. No user PIN was given "
                 "(--pin-file, ZT_PIN or a terminal to ask on), so the default user PIN was tried; the try counts.\n",
                 false,
                 "C_Login",
                 "C_FindObjectsInit"},
        DumpCase{"FailedSearch",
                 {{"ZTFAULT_FAIL", "C_FindObjectsInit:1:0x30"}},
                 1,
                 "zt: error 0x30 (CKR_DEVICE_ERROR): Ошибка при обращении к устройству или слоту\n",
                 false,
                 "C_FindObjectsInit",
                 "C_GetAttributeValue"}),
    CaseName());

// A token made by a generic PKCS#11 client serves zt as well.
TEST_F(ZtEmptyStoreTest, TokenInitialisedByPkcs11ToolIsUsable) {
  // Through env, so that a sanitized build can give pkcs11-tool the settings it needs.
  std::vector<std::string> tool = OutsideProgramSettings();
  tool.insert(tool.begin(), "env");
  tool.insert(tool.end(), {"pkcs11-tool", "--module", SoftTokenPath(), "--init-token", "--label", "peer", "--so-pin",
                           kDefaultSoPin, "--init-pin", "--pin", kDefaultUserPin});
  const ToolResult peer = RunProgram(store_->Directory(), tool);
  if (peer.exitStatus == 127) GTEST_SKIP() << "pkcs11-tool is not installed";
  ASSERT_EQ(peer.exitStatus, 0) << peer.out << peer.err;
  const ToolResult list = Zt({"token", "list"});
  ASSERT_EQ(list.exitStatus, 0) << list.err;
  EXPECT_NE(list.out.find("  token label:        peer\n"), std::string::npos) << list.out;
  const ToolResult created = Zt({"container", "create", "c"});
  EXPECT_EQ(created.exitStatus, 0) << created.err;
  EXPECT_EQ(CountTokenObjects(), 2);
}

}  // namespace
}  // namespace zt::test
