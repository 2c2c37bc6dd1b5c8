// PIN attempts in the token's settings.
#include "core/pin_attempts.h"

#include "core/pkcs11_error.h"

namespace ztsoft::core {

PinAttempts::PinAttempts(store::TokenDatabase& db, PinRole role)
    : db_(db),
      failures_(role == PinRole::User ? "user_pin_failures" : "so_pin_failures"),
      attempts_(role == PinRole::User ? "user_pin_attempts" : "so_pin_attempts"),
      restartedAfter_(role == PinRole::User ? "user_pin_restarted_after" : "so_pin_restarted_after") {}

int64_t PinAttempts::Failures() { return db_.SettingInt(failures_, 0); }

int64_t PinAttempts::Begin() {
  if (db_.Db().ReadOnly()) {
    // Nothing can be counted in a store that cannot be written; its lock still holds. Who
    // can read the file could try PINs against it without the token anyway.
    FailUnless(Failures() < kMaxPinFailures, CKR_PIN_LOCKED);
    return 0;
  }
  store::WriteTransaction transaction(db_.Db());
  const int64_t failures = Failures();
  FailUnless(failures < kMaxPinFailures, CKR_PIN_LOCKED);
  // A store written before attempts were numbered holds only the failures (or, for the
  // SO, nothing); numbering from there keeps failures equal to the attempts after the
  // last restart.
  const int64_t attempt = db_.SettingInt(attempts_, failures + db_.SettingInt(restartedAfter_, 0)) + 1;
  db_.PutSettingInt(attempts_, attempt);
  db_.PutSettingInt(failures_, failures + 1);
  transaction.Commit();
  return attempt;
}

void PinAttempts::RecordSuccess(int64_t attempt) {
  const int64_t restartedAfter = db_.SettingInt(restartedAfter_, 0);
  const int64_t attempts = db_.SettingInt(attempts_, 0);
  // A later success, or a new PIN, has already restarted the run past this attempt.
  if (attempt <= restartedAfter || attempt > attempts) return;
  db_.PutSettingInt(restartedAfter_, attempt);
  db_.PutSettingInt(failures_, attempts - attempt);
}

void PinAttempts::Restart() {
  const int64_t attempts = db_.SettingInt(attempts_, Failures() + db_.SettingInt(restartedAfter_, 0));
  db_.PutSettingInt(attempts_, attempts);
  db_.PutSettingInt(restartedAfter_, attempts);
  db_.PutSettingInt(failures_, 0);
}

}  // namespace ztsoft::core
