// Wrong user PINs, and wrong SO PINs, from many processes at once: an attempt is counted
// before its PIN is checked, so however many guesses overlap, at most ten wrong PINs of
// either are ever checked in a row, and the count a success leaves behind is exactly the
// wrong attempts counted after it.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "fixtures/fresh_token_store.h"
#include "fixtures/pkcs11_module.h"
#include "fixtures/process_race.h"

namespace zt::test {
namespace {

constexpr int kRacers = 16;
constexpr int kGuessesPerRacer = 3;
constexpr int kTrials = 3;
constexpr int kMaxFailures = 10;
constexpr int kUnexpected = 255;
const std::string kWrongPin = "97531864";

// A child's exit status: how many of its guesses were checked and found wrong, plus 16
// for each accepted one; kUnexpected for any other answer.
int GuessInChild(CK_USER_TYPE user, const std::string& firstPin, const StartLine& start) {
  Pkcs11Module module(SoftTokenPath());
  CK_SLOT_ID slots[4];
  CK_ULONG count = 4;
  CK_SESSION_HANDLE session = 0;
  if (!module.Loaded() || module->C_Initialize(nullptr) != CKR_OK ||
      module->C_GetSlotList(CK_TRUE, slots, &count) != CKR_OK ||
      module->C_OpenSession(slots[0], CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session) != CKR_OK) {
    start.Wait();
    return kUnexpected;
  }
  start.Wait();
  int result = 0;
  for (int guess = 0; guess < kGuessesPerRacer; ++guess) {
    std::string pin = guess == 0 ? firstPin : kWrongPin;
    CK_RV rv = module->C_Login(session, user, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size());
    if (rv == CKR_PIN_INCORRECT) {
      result += 1;
    } else if (rv == CKR_OK) {
      result += 16;
      module->C_Logout(session);
    } else if (rv != CKR_PIN_LOCKED) {
      return kUnexpected;
    }
  }
  module->C_Finalize(nullptr);
  return result;
}

struct Tally {
  int wrongChecked = 0;
  int accepted = 0;
};

Tally Race(CK_USER_TYPE user, const std::string& rightPin, int racersWithTheRightPin) {
  auto statuses = RaceProcesses(kRacers, [&](int index, const StartLine& start) {
    return GuessInChild(user, index < racersWithTheRightPin ? rightPin : kWrongPin, start);
  });
  Tally tally;
  for (int status : statuses) {
    EXPECT_NE(status, -1) << "a racer crashed or hung";
    EXPECT_NE(status, kUnexpected) << "a racer got an unexpected answer";
    if (status < 0 || status == kUnexpected) continue;
    tally.wrongChecked += status % 16;
    tally.accepted += status / 16;
  }
  return tally;
}

// Wrong logins one after another until the token locks: how many it still took.
int WrongLoginsUntilLocked(CK_USER_TYPE user) {
  Pkcs11Module module(SoftTokenPath());
  EXPECT_EQ(module->C_Initialize(nullptr), CKR_OK);
  CK_SLOT_ID slots[4];
  CK_ULONG count = 4;
  EXPECT_EQ(module->C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
  const CK_SLOT_ID slot = slots[0];
  CK_SESSION_HANDLE session = 0;
  EXPECT_EQ(module->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session), CKR_OK);
  std::string pin = kWrongPin;
  int taken = 0;
  for (; taken <= kMaxFailures; ++taken) {
    CK_RV rv = module->C_Login(session, user, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size());
    if (rv == CKR_PIN_LOCKED) break;
    EXPECT_EQ(rv, CKR_PIN_INCORRECT);
  }
  CK_TOKEN_INFO info{};
  EXPECT_EQ(module->C_GetTokenInfo(slot, &info), CKR_OK);
  EXPECT_TRUE(info.flags & (user == CKU_SO ? CKF_SO_PIN_LOCKED : CKF_USER_PIN_LOCKED));
  module->C_Finalize(nullptr);
  return taken;
}

struct Role {
  const char* name;
  CK_USER_TYPE user;
  const char* rightPin;
};
const Role kRoles[] = {{"user", CKU_USER, kDefaultUserPin}, {"SO", CKU_SO, kDefaultSoPin}};

TEST(SoftTokenPinRace, ParallelWrongPinsNeverGetMoreThanTenChecked) {
  for (const Role& role : kRoles) {
    SCOPED_TRACE(role.name);
    for (int trial = 0; trial < kTrials; ++trial) {
      FreshTokenStore store;
      Tally tally = Race(role.user, role.rightPin, 0);
      EXPECT_EQ(tally.wrongChecked, kMaxFailures) << "trial " << trial;
      EXPECT_EQ(WrongLoginsUntilLocked(role.user), 0) << "trial " << trial;
    }
  }
}

TEST(SoftTokenPinRace, ASuccessAmongParallelWrongPinsKeepsTheCountExact) {
  for (const Role& role : kRoles) {
    SCOPED_TRACE(role.name);
    for (int trial = 0; trial < kTrials; ++trial) {
      FreshTokenStore store;
      Tally tally = Race(role.user, role.rightPin, 1);
      // In the order the attempts were counted: at most nine wrong before the right PIN
      // (or ten, and the right PIN found the token locked), at most ten after it.
      const int leftBeforeLock = WrongLoginsUntilLocked(role.user);
      const int countedAfterSuccess = kMaxFailures - leftBeforeLock;
      if (tally.accepted == 0) {
        EXPECT_EQ(tally.wrongChecked, kMaxFailures) << "trial " << trial;
        continue;
      }
      EXPECT_EQ(tally.accepted, 1) << "trial " << trial;
      EXPECT_LE(countedAfterSuccess, tally.wrongChecked) << "trial " << trial;
      EXPECT_LE(tally.wrongChecked - countedAfterSuccess, kMaxFailures - 1) << "trial " << trial;
    }
  }
}

}  // namespace
}  // namespace zt::test
