// AllocateMemory and FreeMemory: tracked zero-filled blocks, their release, the kept
// error code, and a failing allocation under a limited address space.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "../common/heap_in_use.h"
#include "../common/temporary_directory.h"
#include "runtime/allocation_registry.h"
#include "runtime/error_codes.h"
#include "ztcore.h"

namespace {

using zt::test::HeapBytesInUse;
using zt::test::kMeasurableBlockSize;
using zt::test::TemporaryDirectory;

// "mem#" and a number without leading zeros, nothing between them.
bool IsUnlabelledTag(std::string_view tag) {
  if (tag.substr(0, 4) != "mem#") return false;
  std::string_view number = tag.substr(4);
  if (number.empty() || number[0] == '0') return false;
  return number.find_first_not_of("0123456789") == std::string_view::npos;
}

TEST(AllocateMemory, GivesZeroFilledBlocksTaggedWithoutALabel) {
  zt::SetLastErrorCode(0x42);
  for (uint32_t size : {0u, 1u, 16u, 4096u}) {
    std::size_t before = zt::RegistryEntryCount();
    auto* block = static_cast<uint8_t*>(AllocateMemory(size));
    ASSERT_NE(block, nullptr) << size;
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0) << size;
    EXPECT_EQ(zt::RegistryEntryCount(), before + 1) << size;
    std::string tag = zt::RegistryTagOf(block).value_or("");
    EXPECT_TRUE(IsUnlabelledTag(tag)) << tag;
    FreeMemory(block);
    EXPECT_EQ(zt::RegistryEntryCount(), before) << size;
    EXPECT_FALSE(zt::RegistryTagOf(block).has_value());
  }
  EXPECT_EQ(GetErrorCode(), 0x42u);
}

TEST(FreeMemory, IgnoresNullAndReleasesBlocksTheRegistryDoesNotHold) {
  zt::SetLastErrorCode(0x42);
  const std::size_t registered = zt::RegistryEntryCount();
  FreeMemory(nullptr);
  const std::size_t heapBefore = HeapBytesInUse();
  void* untracked = zt::NewUntrackedArray(kMeasurableBlockSize).release();
  const std::size_t heapWithBlock = HeapBytesInUse();
  FreeMemory(untracked);
  // The registry never held the block, so only the heap can show that it went back.
  EXPECT_GE(heapWithBlock, heapBefore + kMeasurableBlockSize);
  EXPECT_LT(HeapBytesInUse(), heapBefore + kMeasurableBlockSize / 2);
  EXPECT_EQ(zt::RegistryEntryCount(), registered);
  EXPECT_EQ(GetErrorCode(), 0x42u);
}

TEST(CallerMemory, WorksAfterAFailedInit) {
  TemporaryDirectory directory(true);
  setenv("ZTCORE_MODULE", directory.File("no-such-module.so").c_str(), 1);
  EXPECT_EQ(Init(nullptr), 0);
  uint32_t code = GetErrorCode();
  void* block = AllocateMemory(8);
  ASSERT_NE(block, nullptr);
  FreeMemory(block);
  EXPECT_EQ(GetErrorCode(), code);
}

// The child's exit status says which check failed (0: all held).
enum ChildOutcome { kAllHeld = 0, kNoLimit = 10, kGotABlock, kWrongCode, kWrongLog };

int AllocateUnderALimitedAddressSpace() {
  rlimit limit{std::size_t{1} << 30, std::size_t{1} << 30};
  if (setrlimit(RLIMIT_AS, &limit) != 0) return kNoLimit;
  if (AllocateMemory(0xFFFFFFFF) != nullptr) return kGotABlock;
  if (GetErrorCode() != LIBR_LIBRARY_ERROR) return kWrongCode;
  std::ifstream in("ztcore.log", std::ios::binary);
  std::ostringstream log;
  log << in.rdbuf();
  const std::string message = "Error code= 0x8000012 (Ошибка библиотеки.)\r\n";
  if (log.str().size() != 20 + message.size() || log.str().substr(20) != message) return kWrongLog;
  return kAllHeld;
}

TEST(AllocateMemory, ASizeTheHeapCannotSatisfyGivesNullTheLibraryErrorAndOneLogLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under a small address-space limit";
#endif
  TemporaryDirectory directory(true);
  std::fflush(stdout);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(AllocateUnderALimitedAddressSpace());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kAllHeld);
}

}  // namespace
