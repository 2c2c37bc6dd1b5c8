// The library's settings for tools: ZTCORE_TOKEN (which token the exports work on) and
// ZTCORE_LOG_OUTPUT (where the bare log line goes). Unset, both keep the usual behaviour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "api/process_state.h"
#include "fixtures/fresh_token_store.h"
#include "fixtures/pkcs11_module.h"
#include "token/token_module.h"
#include "token/zt_host.h"
#include "token_test_support.h"
#include "ztcore.h"

namespace zt::test {
namespace {

using test::PrintTo;  // NOLINT(misc-unused-using-decls): GoogleTest finds it by argument lookup for the cases below

// The serial number of the token in the slot at the index, without its padding, read
// through a module instance of the test's own (before libztcore binds the module).
std::string SerialNumberOfSlot(std::size_t index) {
  Pkcs11Module module(SoftTokenPath());
  EXPECT_EQ(module->C_Initialize(nullptr), CKR_OK);
  CK_SLOT_ID slots[8];
  CK_ULONG count = 8;
  EXPECT_EQ(module->C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
  CK_TOKEN_INFO info{};
  if (index < count) {
    EXPECT_EQ(module->C_GetTokenInfo(slots[index], &info), CKR_OK);
  }
  module->C_Finalize(nullptr);
  std::string serial(reinterpret_cast<const char*>(info.serialNumber), sizeof info.serialNumber);
  serial.erase(serial.find_last_not_of(' ') + 1);
  return serial;
}

std::string TokenLabelOfFirstSlot() {
  CK_TOKEN_INFO info{};
  EXPECT_EQ(Module().C_GetTokenInfo(Host()->GetSlots().front()->SlotId(), &info), CKR_OK);
  std::string label(reinterpret_cast<const char*>(info.label), sizeof info.label);
  label.erase(label.find_last_not_of(' ') + 1);
  return label;
}

struct ChosenTokenCase {
  const char* name;
  const char* setting;        // "{serial}" stands for the second token's serial number
  const char* expectedLabel;  // null: Init fails with LIBR_TOKEN_NOT_DETECTED
};

class ChosenTokenTest : public testing::TestWithParam<ChosenTokenCase> {};

TEST_P(ChosenTokenTest, TheHostHoldsOnlyTheChosenToken) {
  FreshTokenStore store;
  store.AddToken("second token");
  std::string setting = GetParam().setting;
  if (setting == "{serial}") setting = SerialNumberOfSlot(1);
  ASSERT_FALSE(setting.empty());
  const Setting chosen("ZTCORE_TOKEN", setting);
  LogCapture log(store.Directory());
  if (GetParam().expectedLabel == nullptr) {
    EXPECT_EQ(Init(nullptr), 0);
    EXPECT_EQ(GetErrorCode(), LIBR_TOKEN_NOT_DETECTED);
    EXPECT_EQ(Host(), nullptr);
    log.ExpectMessages({kTokenNotDetectedLine});
    return;
  }
  ASSERT_EQ(Init(nullptr), 1);
  ASSERT_EQ(Host()->GetSlots().size(), 1u);
  EXPECT_EQ(TokenLabelOfFirstSlot(), GetParam().expectedLabel);
  EXPECT_EQ(CreateContainer(u"here"), 1);
  log.ExpectMessages({});
}

INSTANTIATE_TEST_SUITE_P(Settings, ChosenTokenTest,
                         testing::Values(ChosenTokenCase{"FirstByLabel", "ztcore test token", "ztcore test token"},
                                         ChosenTokenCase{"SecondByLabel", "second token", "second token"},
                                         ChosenTokenCase{"SecondBySerial", "{serial}", "second token"},
                                         ChosenTokenCase{"NoMatch", "third token", nullptr},
                                         ChosenTokenCase{"PartOfALabel", "second", nullptr}),
                         CaseName());

TEST(ChosenTokenTest, UnsetOrEmptyMeansTheFirstInitialisedToken) {
  FreshTokenStore store;
  store.AddToken("second token");
  const Setting empty("ZTCORE_TOKEN", "");
  ASSERT_EQ(Init(nullptr), 1);
  EXPECT_EQ(Host()->GetSlots().size(), 2u);
  EXPECT_EQ(TokenLabelOfFirstSlot(), kTestTokenLabel);
}

// What a CreateContainer that fails (the wrong PIN) prints on standard error and standard
// output, run in the store's folder so that the log file lands there.
struct Printed {
  std::string error;
  std::string output;
};
Printed PrintedByFailedCreation(const FreshTokenStore& store) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(store.Directory());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(CreateContainer(u"c"), 0);
  Printed printed;
  printed.error = testing::internal::GetCapturedStderr();
  printed.output = testing::internal::GetCapturedStdout();
  std::filesystem::current_path(previous);
  return printed;
}

TEST(LogOutputTest, StandardErrorTakesTheLineInsteadOfStandardOutput) {
  FreshTokenStore store;
  const Setting output("ZTCORE_LOG_OUTPUT", "stderr");
  ASSERT_EQ(Init(u"0000000000"), 1);
  const Printed printed = PrintedByFailedCreation(store);
  EXPECT_EQ(printed.error, kPinIncorrectLine);
  EXPECT_EQ(printed.output, "");
}

TEST(LogOutputTest, NoneLeavesTheLineToTheFileAlone) {
  FreshTokenStore store;
  const Setting output("ZTCORE_LOG_OUTPUT", "none");
  ASSERT_EQ(Init(u"0000000000"), 1);
  const Printed printed = PrintedByFailedCreation(store);
  EXPECT_EQ(printed.error, "");
  EXPECT_EQ(printed.output, "");
  std::ifstream file(std::filesystem::path(store.Directory()) / "ztcore.log");
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_TRUE(IsTimeStamp(line.substr(0, 20))) << line;
  EXPECT_EQ(line.substr(20) + "\n", kPinIncorrectLine);
}

TEST(LogOutputTest, StandardOutputIsTheDefault) {
  FreshTokenStore store;
  const Setting output("ZTCORE_LOG_OUTPUT", "stdout");
  ASSERT_EQ(Init(u"0000000000"), 1);
  LogCapture log(store.Directory());
  EXPECT_EQ(CreateContainer(u"c"), 0);
  log.ExpectMessages({kPinIncorrectLine});
}

TEST(LogOutputTest, AnUnknownValueFailsInitWithBadArguments) {
  FreshTokenStore store;
  const Setting output("ZTCORE_LOG_OUTPUT", "syslog");
  LogCapture log(store.Directory());
  EXPECT_EQ(Init(nullptr), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_ARGUMENTS_BAD);
  EXPECT_EQ(Host(), nullptr);
  log.ExpectMessages({ErrorLine("8000010", "Некорректные аргументы функции.")});
}

}  // namespace
}  // namespace zt::test
