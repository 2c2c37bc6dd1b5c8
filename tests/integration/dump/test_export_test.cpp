// The Test export end to end: Init, then every object of the token printed in search
// order, refusals and unsupported objects skipped silently, failures of its own logged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/case_name.h"
#include "library_session.h"
#include "runtime/error_codes.h"
#include "ztcore.h"

namespace zt::test {
namespace {

std::string CapturedTest() {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  Test();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Headers(const std::string& text) {
  std::vector<std::string> headers;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("Object: ", 0) == 0) headers.push_back(line);
  }
  return headers;
}

// The block of lines of the first object with that header.
std::vector<std::string> BlockOf(const std::string& text, const std::string& header) {
  std::vector<std::string> block;
  bool inside = false;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("Object: ", 0) == 0) {
      if (inside) break;
      inside = line == header;
    }
    if (inside) block.push_back(line);
  }
  return block;
}

bool Contains(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::ranges::any_of(lines, [&](const std::string& line) { return line == wanted; });
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

TEST(TestExport, PrintsADataObjectExactly) {
  FreshTokenStore store;
  ASSERT_EQ(chdir(store.Directory().c_str()), 0);
  TokenContents{}.AddData("note", "demo", BytesOf("hello"));
  ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
  SetLastErrorCode(0x42);
  std::size_t registered = RegistryEntryCount();
  EXPECT_EQ(CapturedTest(),
            "Object: CKO_DATA\n"
            "Attribute: CKA_CLASS Value: 0x00000000\n"
            "Attribute: CKA_TOKEN Value: TRUE\n"
            "Attribute: CKA_LABEL Value: note\n"
            "Attribute: CKA_APPLICATION Value: demo\n"
            "Attribute: CKA_VALUE Value: 68656c6c6f\n"
            "Attribute: CKA_OBJECT_ID Value: UNDEFINED\n");
  EXPECT_EQ(GetErrorCode(), 0x42u);  // a success leaves the old code
  EXPECT_EQ(RegistryEntryCount(), registered);
}

TEST(TestExport, OnAnEmptyTokenPrintsNothingAndStaysLoggedIn) {
  FreshTokenStore store;
  ASSERT_EQ(chdir(store.Directory().c_str()), 0);
  UseFaultProxy(store);
  ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
  std::size_t registered = RegistryEntryCount();
  EXPECT_EQ(CapturedTest(), "");
  EXPECT_EQ(CapturedTest(), "");
  auto counts = CallCounts(store);
  EXPECT_EQ(counts["C_Login"], 1u);  // the second Test found the session logged in
  EXPECT_EQ(counts["C_Logout"], 0u);
  EXPECT_EQ(counts["C_FindObjectsFinal"], 2u);
  EXPECT_EQ(RegistryEntryCount(), registered);
}

TEST(TestExport, PrintsEveryObjectInSearchOrderSkippingUnsupportedOnesAndRefusedAttributes) {
  FreshTokenStore store;
  ASSERT_EQ(chdir(store.Directory().c_str()), 0);
  {
    TokenContents contents;
    contents.AddData("feature", "demo", BytesOf("x"));
    contents.AddCertificate(SelfSignedCertificateDer("dump"), "certificate");
    contents.AddKeyPair("container");
  }
  UseFaultProxy(store);
  // Data objects look like hardware features; CKA_ALLOWED_MECHANISMS, the highest code any
  // key declares, is refused, so the keys' last refusal decides the last error code.
  setenv("ZTFAULT_REWRITE_CLASS", "0x0:0x5", 1);
  setenv("ZTFAULT_REFUSE_ATTRIBUTE", "0x40000600:0x11", 1);
  ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
  std::size_t registered = RegistryEntryCount();
  std::string printed = CapturedTest();

  EXPECT_EQ(Headers(printed),
            (std::vector<std::string>{"Object: CKO_CERTIFICATE", "Object: CKO_PUBLIC_KEY", "Object: CKO_PRIVATE_KEY"}));
  EXPECT_EQ(printed.find("Error code="), std::string::npos);
  EXPECT_EQ(printed.find("CKA_ALLOWED_MECHANISMS"), std::string::npos);
  EXPECT_EQ(access("ztcore.log", F_OK), -1);  // retrieval failures are not logged
  EXPECT_EQ(GetErrorCode(), static_cast<uint32_t>(CKR_ATTRIBUTE_SENSITIVE));
  EXPECT_EQ(RegistryEntryCount(), registered);

  std::vector<std::string> privateKey = BlockOf(printed, "Object: CKO_PRIVATE_KEY");
  ASSERT_GE(privateKey.size(), 2u);
  EXPECT_EQ(privateKey[1], "Attribute: CKA_CLASS Value: 0x00000003");
  for (const char* line : {"Attribute: CKA_TOKEN Value: TRUE", "Attribute: CKA_PRIVATE Value: TRUE",
                           "Attribute: CKA_KEY_TYPE Value: 0x00000030", "Attribute: CKA_ID Value: 636f6e7461696e6572",
                           "Attribute: CKA_SENSITIVE Value: 0x00000001", "Attribute: CKA_SIGN Value: 0x00000001"}) {
    EXPECT_TRUE(Contains(privateKey, line)) << line;
  }
  std::vector<std::string> certificate = BlockOf(printed, "Object: CKO_CERTIFICATE");
  EXPECT_TRUE(Contains(certificate, "Attribute: CKA_LABEL Value: certificate"));
}

// A failing C_FindObjects only ends the search: the objects found before it are printed,
// and nothing is logged, as for a search that found no more.
TEST(TestExport, AFailingObjectSearchStepEndsTheListAndWhatWasFoundIsPrinted) {
  FreshTokenStore store;
  ASSERT_EQ(chdir(store.Directory().c_str()), 0);
  {
    TokenContents contents;
    contents.AddData("first", "demo", BytesOf("one"));
    contents.AddData("second", "demo", BytesOf("two"));
  }
  UseFaultProxy(store);
  setenv("ZTFAULT_FAIL", "C_FindObjects:2:0x30", 1);  // CKR_DEVICE_ERROR for the second object
  ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
  SetLastErrorCode(0x42);
  std::size_t registered = RegistryEntryCount();
  std::string printed = CapturedTest();
  unsetenv("ZTFAULT_FAIL");
  EXPECT_EQ(Headers(printed), std::vector<std::string>{"Object: CKO_DATA"}) << printed;
  EXPECT_EQ(printed.find("Error code="), std::string::npos) << printed;
  EXPECT_EQ(access("ztcore.log", F_OK), -1);
  EXPECT_EQ(GetErrorCode(), 0x42u);
  EXPECT_EQ(CallCounts(store)["C_FindObjectsFinal"], 1u);
  EXPECT_EQ(RegistryEntryCount(), registered);
}

struct OwnFailureCase {
  const char* name;
  const char* pin;           // for Init; null for the default
  const char* faultSetting;  // ZTFAULT_FAIL, or null
  bool initialise;
  uint32_t code;
};

void PrintTo(const OwnFailureCase& failure, std::ostream* out) { *out << failure.name; }

// Each case in a process of its own: the library's module and host live for the process.
class TestExportFailure : public testing::TestWithParam<OwnFailureCase> {};

TEST_P(TestExportFailure, IsLoggedAndNothingIsPrinted) {
  const OwnFailureCase& failure = GetParam();
  FreshTokenStore store;
  ASSERT_EQ(chdir(store.Directory().c_str()), 0);
  TokenContents{}.AddData("note", "demo", BytesOf("hello"));
  UseFaultProxy(store);
  if (failure.faultSetting != nullptr) setenv("ZTFAULT_FAIL", failure.faultSetting, 1);
  if (failure.initialise) {
    std::u16string pin = failure.pin == nullptr ? u"" : std::u16string(failure.pin, failure.pin + 4);
    ASSERT_EQ(Init(failure.pin == nullptr ? nullptr : pin.c_str()), 1);
  }
  std::size_t registered = RegistryEntryCount();
  std::string printed = CapturedTest();
  EXPECT_EQ(GetErrorCode(), failure.code);
  char expected[64];
  std::snprintf(expected, sizeof expected, "Error code= 0x%x (", failure.code);
  EXPECT_EQ(printed.rfind(expected, 0), 0u) << printed;
  EXPECT_EQ(Lines(printed).size(), 1u) << printed;
  std::string logged = FileText("ztcore.log");
  EXPECT_NE(logged.find(expected), std::string::npos);
  ASSERT_GE(logged.size(), 2u);
  EXPECT_EQ(logged.substr(logged.size() - 2), "\r\n");
  EXPECT_EQ(RegistryEntryCount(), registered);
}

INSTANTIATE_TEST_SUITE_P(OwnFailures, TestExportFailure,
                         testing::Values(OwnFailureCase{"BeforeInit", nullptr, nullptr, false, LIBR_NOT_INITIALIZED},
                                         OwnFailureCase{"WrongPin", "0000", nullptr, true, CKR_PIN_INCORRECT},
                                         OwnFailureCase{"FailedSearch", nullptr, "C_FindObjectsInit:1:0x5", true,
                                                        CKR_GENERAL_ERROR}),
                         CaseName());

}  // namespace
}  // namespace zt::test
