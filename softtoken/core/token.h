// One initialised token of the store: its database and, inside this process, who is
// logged in and (while someone is) the token key that protects private key values.
#pragma once

#include <p11-kit/pkcs11.h>

#include <memory>
#include <string>

#include "core/object_cache.h"
#include "core/pin_vault.h"
#include "core/verified_pins.h"
#include "store/token_database.h"

namespace ztsoft::core {

enum class LoginState { Public, User, SecurityOfficer };

inline constexpr CK_ULONG kMinPinLength = 4;
inline constexpr CK_ULONG kMaxPinLength = 255;

class Token {
 public:
  // Opens the token database of the slot.
  Token(CK_SLOT_ID slot, const std::string& path);

  // Makes a new token file with the SO PIN and label; false when the file already exists.
  static bool Create(const std::string& path, ByteView soPin, const CK_UTF8CHAR* label);

  CK_SLOT_ID Slot() const { return slot_; }
  // False once the token's file was deleted or replaced by another file (its store
  // removed, say): the token has left its slot, and nothing more may be done with it.
  bool Present() const { return db_->Db().StillAtItsPath(); }
  // Object writes through Db() drop the rows they change from Objects() first.
  store::TokenDatabase& Db() { return *db_; }
  // The decoded-object cache, revalidated against other processes' writes.
  ObjectCache& Objects();
  LoginState Login() const { return login_; }

  void FillInfo(CK_TOKEN_INFO* info);

  void LogIn(CK_USER_TYPE userType, ByteView pin);
  void LogOut();
  // C_InitPIN: the SO sets a new user PIN; this also lifts a lock.
  void InitUserPin(ByteView pin);
  // C_SetPIN: the user's PIN unless the SO is logged in.
  void ChangePin(ByteView oldPin, ByteView newPin);
  // C_InitToken on this token: every object goes, the user PIN is cleared.
  void Reinitialise(ByteView soPin, const CK_UTF8CHAR* label);

  // The token key; CKR_USER_NOT_LOGGED_IN unless the user is logged in (and the token
  // has not been initialised afresh by another process since).
  const crypto::SecretBytes& UserTokenKey();

 private:
  // A PIN's check: the token key its record gave, and the number of the attempt that
  // opened it (counted before the check; the caller records the success in its
  // transaction). attempt is kNoAttempt when nothing was counted (a verified PIN with no
  // failures to end, a store that can only be read).
  static constexpr int64_t kNoAttempt = 0;
  struct PinCheck {
    crypto::SecretBytes tokenKey;
    int64_t attempt;
    Bytes record;  // the PIN record that opened
  };
  // The token key from the SO's PIN record; CKR_PIN_INCORRECT for a wrong PIN,
  // CKR_PIN_LOCKED after ten.
  PinCheck OpenSoRecord(ByteView pin);
  // The same from the user's PIN record.
  PinCheck OpenUserRecord(ByteView pin);
  // After a successful login: records the success, and rewrites a record of an earlier
  // form in the current one (unless another process has replaced it meanwhile).
  void FinishLogin(PinRole role, const PinCheck& check, ByteView pin);

  CK_SLOT_ID slot_;
  std::unique_ptr<store::TokenDatabase> db_;
  ObjectCache objects_;
  VerifiedPins verifiedPins_;
  LoginState login_ = LoginState::Public;
  crypto::SecretBytes tokenKey_;
  Bytes keyGeneration_;  // which token key tokenKey_ is: a fresh token gets a fresh one
};

void CheckNewPinLength(ByteView pin);

}  // namespace ztsoft::core
