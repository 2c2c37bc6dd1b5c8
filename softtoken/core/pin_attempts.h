// Counting PIN attempts, the user's and the SO's alike, so that parallel logins, in this
// process or in others, never get more than ten wrong PINs of one role checked in a row.
// Each attempt is counted and committed before its PIN is checked, so a guess that is
// never answered still counts; a success ends, in one transaction, the run of attempts
// counted before it.
//
// The store keeps three settings per role: the number of attempts ever counted, the
// number of the attempt whose success last reset the run, and the failures of the current
// run (the attempts counted after that one), which C_GetTokenInfo's flags come from.
//
// A locked user PIN is lifted by the SO (C_InitPIN). A locked SO PIN is lifted by nothing:
// the user PIN goes on working, but C_InitPIN, C_InitToken and the SO's C_SetPIN are gone
// for good, and only removing the token's file from the store frees its slot again.
#pragma once

#include <cstdint>

#include "core/pin_vault.h"
#include "store/token_database.h"

namespace ztsoft::core {

inline constexpr int64_t kMaxPinFailures = 10;

class PinAttempts {
 public:
  PinAttempts(store::TokenDatabase& db, PinRole role);

  // Counts one attempt and commits it; CKR_PIN_LOCKED (nothing counted) once the current
  // run holds ten. The number returned identifies the attempt for RecordSuccess; 0 (no
  // attempt) for a store that can only be read, where nothing can be counted.
  int64_t Begin();
  // The attempt's PIN was right: the run restarts after it. Attempts counted after this
  // one (still being checked elsewhere) stay counted. Call inside a write transaction.
  void RecordSuccess(int64_t attempt);
  // A new PIN: the run restarts at no failures. Call inside a write transaction.
  void Restart();

  int64_t Failures();

 private:
  store::TokenDatabase& db_;
  const char* failures_;
  const char* attempts_;
  const char* restartedAfter_;
};

}  // namespace ztsoft::core
