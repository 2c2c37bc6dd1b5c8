// User PIN attempts in the token's settings.
#include "core/user_pin_attempts.h"

#include "core/pkcs11_error.h"

namespace ztsoft::core {
namespace {

constexpr const char* kFailures = kUserPinFailuresSetting;
constexpr const char* kAttempts = "user_pin_attempts";
constexpr const char* kRestartedAfter = "user_pin_restarted_after";

}  // namespace

int64_t UserPinAttempts::Failures() { return db_.SettingInt(kFailures, 0); }

int64_t UserPinAttempts::Begin() {
  if (db_.Db().ReadOnly()) {
    // Nothing can be counted in a store that cannot be written; its lock still holds. Who
    // can read the file could try PINs against it without the token anyway.
    FailUnless(Failures() < kMaxUserPinFailures, CKR_PIN_LOCKED);
    return 0;
  }
  store::WriteTransaction transaction(db_.Db());
  const int64_t failures = Failures();
  FailUnless(failures < kMaxUserPinFailures, CKR_PIN_LOCKED);
  // A store written before attempts were numbered holds only the failures; numbering
  // from there keeps failures equal to the attempts after the last restart.
  const int64_t attempt = db_.SettingInt(kAttempts, failures + db_.SettingInt(kRestartedAfter, 0)) + 1;
  db_.PutSettingInt(kAttempts, attempt);
  db_.PutSettingInt(kFailures, failures + 1);
  transaction.Commit();
  return attempt;
}

void UserPinAttempts::RecordSuccess(int64_t attempt) {
  const int64_t restartedAfter = db_.SettingInt(kRestartedAfter, 0);
  const int64_t attempts = db_.SettingInt(kAttempts, 0);
  // A later success, or a new PIN, has already restarted the run past this attempt.
  if (attempt <= restartedAfter || attempt > attempts) return;
  db_.PutSettingInt(kRestartedAfter, attempt);
  db_.PutSettingInt(kFailures, attempts - attempt);
}

void UserPinAttempts::Restart() {
  const int64_t attempts = db_.SettingInt(kAttempts, Failures() + db_.SettingInt(kRestartedAfter, 0));
  db_.PutSettingInt(kAttempts, attempts);
  db_.PutSettingInt(kRestartedAfter, attempts);
  db_.PutSettingInt(kFailures, 0);
}

}  // namespace ztsoft::core
