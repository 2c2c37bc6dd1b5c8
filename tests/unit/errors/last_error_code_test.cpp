// LastErrorCodeKeeper: the code found on construction is the code again when it goes,
// whether the step it guards overwrote the code and returned or left by an exception.
#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/error_codes.h"

namespace {

using zt::LastErrorCode;
using zt::LastErrorCodeKeeper;
using zt::SetLastErrorCode;

TEST(LastErrorCodeKeeper, PutsBackTheCodeItFoundOnEveryPath) {
  SetLastErrorCode(0x8000014);
  {
    const LastErrorCodeKeeper kept;
    SetLastErrorCode(0x82);
    EXPECT_EQ(LastErrorCode(), 0x82u);
  }
  EXPECT_EQ(LastErrorCode(), 0x8000014u);

  EXPECT_THROW(
      {
        const LastErrorCodeKeeper kept;
        SetLastErrorCode(0x5);
        throw std::runtime_error("step failed");
      },
      std::runtime_error);
  EXPECT_EQ(LastErrorCode(), 0x8000014u);
  SetLastErrorCode(0);
}

}  // namespace
