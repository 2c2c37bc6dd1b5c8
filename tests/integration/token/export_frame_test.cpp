// The common frame of the token exports, through CreateContainer and through
// RunTokenExport driven directly with works that succeed, fail or throw.
#include "api/export_frame.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "api/process_state.h"
#include "fixtures/fresh_token_store.h"
#include "runtime/allocation_registry.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"
#include "token_test_support.h"
#include "ztcore.h"

namespace zt::test {
namespace {

using test::PrintTo;  // NOLINT(misc-unused-using-decls): GoogleTest finds it by argument lookup for the cases below

constexpr const char* kFrameLabel = "FrameTest_ZtException";
constexpr uint32_t kOldCode = 0x1234;

ZtSession& FirstSession() { return Host()->GetSlots().front()->GetToken().GetSession(); }

TEST(ExportFrameTest, FailedExportStaysLoggedInAndTheNextSkipsLoginAndLogsOut) {
  FreshTokenStore store;
  UseFaultProxy();
  ASSERT_EQ(Init(nullptr), 1);
  ASSERT_EQ(CreateContainer(u"a"), 1);
  EXPECT_EQ(ProxyCalls("C_Login"), 1u);
  EXPECT_EQ(ProxyCalls("C_Logout"), 1u);

  EXPECT_EQ(CreateContainer(u"a"), 0);
  EXPECT_EQ(GetErrorCode(), LIBR_CONTAINER_EXISTS);
  EXPECT_EQ(ProxyCalls("C_Login"), 2u);
  EXPECT_EQ(ProxyCalls("C_Logout"), 1u);
  EXPECT_EQ(FirstSession().LoginMode(), static_cast<int32_t>(CKU_USER));

  EXPECT_EQ(CreateContainer(u"b"), 1);
  EXPECT_EQ(ProxyCalls("C_Login"), 2u);
  EXPECT_EQ(ProxyCalls("C_Logout"), 2u);
  EXPECT_EQ(FirstSession().LoginMode(), -1);
}

bool cleanUpRan = false;

struct FrameCase {
  const char* name;
  bool clearsErrorCode;
  bool logsOut;
  void (*work)(ExportFrame&);
  void (*cleanUp)(ZtSession&);
  int32_t result;
  uint32_t code;
  bool cleanUpRuns;
  int32_t loginModeAfter;
  std::vector<std::string> messages;
};

void LogsIn(ExportFrame& frame) { frame.LogIn(); }
void ThrowsUnexpectedlyAfterLogIn(ExportFrame& frame) {
  frame.LogIn();
  throw std::runtime_error("unexpected");
}
void FailsAfterReachingSession(ExportFrame& frame) {
  frame.ReachSession();
  ThrowFailure(LIBR_CONTAINER_NOT_FOUND, kFrameLabel);
}
void ThrowsUnexpectedlyBeforeSession(ExportFrame&) { throw std::runtime_error("unexpected"); }
void RecordsCleanUp(ZtSession&) { cleanUpRan = true; }
void CleanUpThrows(ZtSession&) {
  cleanUpRan = true;
  throw std::runtime_error("clean-up");
}

const std::string kContainerNotFoundLine = ErrorLine("8000025", "Контейнер не найден.");

class ExportFrameCaseTest : public testing::TestWithParam<FrameCase> {};

TEST_P(ExportFrameCaseTest, ResultCodeCleanUpLoginAndLog) {
  const FrameCase& c = GetParam();
  FreshTokenStore store;
  ASSERT_EQ(Init(nullptr), 1);
  SetLastErrorCode(kOldCode);
  cleanUpRan = false;
  std::size_t entries = RegistryEntryCount();
  LogCapture log(store.Directory());
  EXPECT_EQ(RunTokenExport({kFrameLabel, c.clearsErrorCode, c.logsOut}, c.work, c.cleanUp), c.result);
  EXPECT_EQ(GetErrorCode(), c.code);
  EXPECT_EQ(cleanUpRan, c.cleanUpRuns);
  EXPECT_EQ(FirstSession().LoginMode(), c.loginModeAfter);
  EXPECT_EQ(RegistryEntryCount(), entries);
  log.ExpectMessages(c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Works, ExportFrameCaseTest,
    testing::Values(FrameCase{"SuccessKeepsAnOldCode", false, true, LogsIn, RecordsCleanUp, 1, kOldCode, false, -1, {}},
                    FrameCase{"SuccessClearsTheCode", true, true, LogsIn, RecordsCleanUp, 1, 0, false, -1, {}},
                    FrameCase{"SuccessWithoutLogOut", false, false, LogsIn, RecordsCleanUp, 1, kOldCode, false, 1, {}},
                    FrameCase{"UnexpectedExceptionIsALibraryError",
                              true,
                              true,
                              ThrowsUnexpectedlyAfterLogIn,
                              RecordsCleanUp,
                              0,
                              LIBR_LIBRARY_ERROR,
                              true,
                              1,
                              {kLibraryErrorLine}},
                    FrameCase{"RecordKeepsItsCode",
                              false,
                              true,
                              FailsAfterReachingSession,
                              RecordsCleanUp,
                              0,
                              LIBR_CONTAINER_NOT_FOUND,
                              true,
                              -1,
                              {kContainerNotFoundLine}},
                    FrameCase{"NoCleanUpBeforeTheSession",
                              true,
                              true,
                              ThrowsUnexpectedlyBeforeSession,
                              RecordsCleanUp,
                              0,
                              LIBR_LIBRARY_ERROR,
                              false,
                              -1,
                              {kLibraryErrorLine}},
                    FrameCase{"FailingCleanUpStaysInside",
                              true,
                              true,
                              FailsAfterReachingSession,
                              CleanUpThrows,
                              0,
                              LIBR_LIBRARY_ERROR,
                              true,
                              -1,
                              {kContainerNotFoundLine, kLibraryErrorLine}}),
    CaseName());

TEST(ExportFrameTest, BeforeInitFailsAsNotInitialisedWithoutRunningTheWork) {
  FreshTokenStore store;
  LogCapture log(store.Directory());
  bool workRan = false;
  cleanUpRan = false;
  std::size_t entries = RegistryEntryCount();
  EXPECT_EQ(RunTokenExport(
                {kFrameLabel, false}, [&](ExportFrame&) { workRan = true; }, RecordsCleanUp),
            0);
  EXPECT_EQ(GetErrorCode(), LIBR_NOT_INITIALIZED);
  EXPECT_FALSE(workRan);
  EXPECT_FALSE(cleanUpRan);
  EXPECT_EQ(RegistryEntryCount(), entries);
  log.ExpectMessages({kNotInitialisedLine});
}

}  // namespace
}  // namespace zt::test
