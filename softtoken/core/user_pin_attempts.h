// Counting user PIN attempts so that parallel logins, in this process or in others,
// never get more than ten wrong PINs checked in a row. Each attempt is counted and
// committed before its PIN is checked, so a guess that is never answered still counts;
// a success ends, in one transaction, the run of attempts counted before it.
//
// The store keeps three settings: the number of attempts ever counted, the number of the
// attempt whose success last reset the run, and the failures of the current run (the
// attempts counted after that one), which C_GetTokenInfo's lock flags come from.
#pragma once

#include <cstdint>

#include "store/token_database.h"

namespace ztsoft::core {

inline constexpr int64_t kMaxUserPinFailures = 10;
// The setting holding the failures of the current run.
inline constexpr const char* kUserPinFailuresSetting = "user_pin_failures";

class UserPinAttempts {
 public:
  explicit UserPinAttempts(store::TokenDatabase& db) : db_(db) {}

  // Counts one attempt and commits it; CKR_PIN_LOCKED (nothing counted) once the current
  // run holds ten. The number returned identifies the attempt for RecordSuccess; 0 (no
  // attempt) for a store that can only be read, where nothing can be counted.
  int64_t Begin();
  // The attempt's PIN was right: the run restarts after it. Attempts counted after this
  // one (still being checked elsewhere) stay counted. Call inside a write transaction.
  void RecordSuccess(int64_t attempt);
  // A new user PIN: the run restarts at no failures. Call inside a write transaction.
  void Restart();

  int64_t Failures();

 private:
  store::TokenDatabase& db_;
};

}  // namespace ztsoft::core
