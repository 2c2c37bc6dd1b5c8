// Protected memory: the blocks that hold secrets are left out of core dumps and locked in
// RAM (where the limit allows), for raw blocks and for SecretBytes alike.
#include "crypto/protected_memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../common/mapping_flags.h"
#include "crypto/secret_bytes.h"

namespace ztsoft::crypto {
namespace {

bool LockingAllowed() {
#if defined(__SANITIZE_ADDRESS__)
  return false;  // AddressSanitizer turns mlock into a no-op, so no page can show as locked
#else
  rlimit limit{};
  return getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur >= 64UL * 1024;
#endif
}

TEST(ProtectedMemory, BlocksAreZeroedOutOfDumpsAndLocked) {
  for (std::size_t size : {std::size_t{1}, std::size_t{32}, std::size_t{4096}, std::size_t{70000}}) {
    auto* block = static_cast<uint8_t*>(AllocateProtected(size));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(std::all_of(block, block + size, [](uint8_t b) { return b == 0; })) << size;
    const std::string flags = zt::test::MappingFlags(block + size - 1);
    EXPECT_NE(flags.find(" dd "), std::string::npos) << size << ": " << flags;
    if (LockingAllowed()) {
      EXPECT_NE(flags.find(" lo "), std::string::npos) << size << ": " << flags;
    }
    ReleaseProtected(block, size);
  }
  ReleaseProtected(nullptr, 10);  // nothing to do
}

TEST(ProtectedMemory, AReleasedBlockComesBackWipedOutOfDumpsAndLocked) {
  // Released one-page blocks are kept for reuse: the next blocks are those very pages.
  constexpr std::size_t kSize = 48;
  std::vector<uint8_t*> released;
  for (int i = 0; i < 4; ++i) {
    auto* block = static_cast<uint8_t*>(AllocateProtected(kSize));
    std::fill(block, block + kSize, uint8_t{0xab});
    released.push_back(block);
  }
  for (uint8_t* block : released) ReleaseProtected(block, kSize);
  std::vector<uint8_t*> again;
  for (int i = 0; i < 4; ++i) {
    auto* block = static_cast<uint8_t*>(AllocateProtected(kSize));
    again.push_back(block);
    EXPECT_NE(std::find(released.begin(), released.end(), block), released.end()) << "not reused";
    EXPECT_TRUE(std::all_of(block, block + 4096, [](uint8_t b) { return b == 0; })) << i;
    const std::string flags = zt::test::MappingFlags(block);
    EXPECT_NE(flags.find(" dd "), std::string::npos) << flags;
    if (LockingAllowed()) {
      EXPECT_NE(flags.find(" lo "), std::string::npos) << flags;
    }
  }
  for (uint8_t* block : again) ReleaseProtected(block, kSize);
}

TEST(ProtectedMemory, SecretBytesLiveInProtectedBlocksThroughCopiesAndMoves) {
  SecretBytes key(32);
  key.data()[0] = 0x5a;
  SecretBytes copy = key;
  SecretBytes moved = std::move(copy);
  SecretBytes assigned;
  assigned = moved;
  for (const SecretBytes* secret : {&key, &moved, &assigned}) {
    ASSERT_EQ(secret->size(), 32u);
    EXPECT_EQ(secret->data()[0], 0x5a);
    EXPECT_NE(zt::test::MappingFlags(secret->data()).find(" dd "), std::string::npos);
  }
}

}  // namespace
}  // namespace ztsoft::crypto
