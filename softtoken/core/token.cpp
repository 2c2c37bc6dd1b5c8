// Token login, PINs and information.
#include "core/token.h"

#include "core/pkcs11_error.h"
#include "core/token_info.h"
#include "core/pin_attempts.h"
#include "crypto/gost_crypto.h"

namespace ztsoft::core {
namespace {

constexpr const char* kLabel = "label";
constexpr const char* kSerial = "serial";
constexpr const char* kSoPin = "so_pin";
constexpr const char* kUserPin = "user_pin";
constexpr const char* kKeyGeneration = "token_key_generation";
constexpr std::size_t kLabelSize = 32;

Bytes LabelBytes(const CK_UTF8CHAR* label) { return {label, label + kLabelSize}; }

Bytes NewKeyGeneration() {
  Bytes generation(16);
  crypto::FillRandom(generation.data(), generation.size());
  return generation;
}

Bytes NewSerial() {
  uint8_t random[8];
  crypto::FillRandom(random, sizeof random);
  static const char kHex[] = "0123456789abcdef";
  Bytes serial;
  for (uint8_t byte : random) {
    serial.push_back(static_cast<uint8_t>(kHex[byte >> 4]));
    serial.push_back(static_cast<uint8_t>(kHex[byte & 15]));
  }
  return serial;
}

}  // namespace

void CheckNewPinLength(ByteView pin) {
  FailUnless(pin.size() >= kMinPinLength && pin.size() <= kMaxPinLength, CKR_PIN_LEN_RANGE);
}

Token::Token(CK_SLOT_ID slot, const std::string& path)
    : slot_(slot), db_(std::make_unique<store::TokenDatabase>(path)), objects_(*db_) {}

ObjectCache& Token::Objects() {
  objects_.Revalidate();
  return objects_;
}

bool Token::Create(const std::string& path, ByteView soPin, const CK_UTF8CHAR* label) {
  crypto::SecretBytes tokenKey = NewTokenKey();
  store::TokenDatabase::InitialSettings settings = {
      {kLabel, LabelBytes(label)},
      {kSerial, NewSerial()},
      {kSoPin, WrapTokenKey(tokenKey, soPin, PinRole::SecurityOfficer)},
      {kKeyGeneration, NewKeyGeneration()},
  };
  return store::TokenDatabase::CreateExclusive(path, settings);
}

void Token::FillInfo(CK_TOKEN_INFO* info) {
  FillBlankTokenInfo(info);
  CopyPadded(info->label, sizeof info->label, db_->Setting(kLabel).value_or(Bytes()));
  CopyPadded(info->serialNumber, sizeof info->serialNumber, db_->Setting(kSerial).value_or(Bytes()));
  info->flags |= CKF_TOKEN_INITIALIZED;
  if (db_->Db().ReadOnly()) info->flags |= CKF_WRITE_PROTECTED;
  if (db_->Setting(kUserPin)) info->flags |= CKF_USER_PIN_INITIALIZED;
  const int64_t userFailures = PinAttempts(*db_, PinRole::User).Failures();
  if (userFailures >= kMaxPinFailures) {
    info->flags |= CKF_USER_PIN_LOCKED;
  } else if (userFailures > 0) {
    info->flags |= CKF_USER_PIN_COUNT_LOW;
    if (userFailures == kMaxPinFailures - 1) info->flags |= CKF_USER_PIN_FINAL_TRY;
  }
  const int64_t soFailures = PinAttempts(*db_, PinRole::SecurityOfficer).Failures();
  if (soFailures >= kMaxPinFailures) {
    info->flags |= CKF_SO_PIN_LOCKED;
  } else if (soFailures > 0) {
    info->flags |= CKF_SO_PIN_COUNT_LOW;
    if (soFailures == kMaxPinFailures - 1) info->flags |= CKF_SO_PIN_FINAL_TRY;
  }
}

Token::PinCheck Token::OpenSoRecord(ByteView pin) {
  // Counted before the PIN is checked: a wrong PIN simply leaves the count standing.
  const int64_t attempt = PinAttempts(*db_, PinRole::SecurityOfficer).Begin();
  const auto record = db_->Setting(kSoPin);
  auto key = record ? UnwrapTokenKey(*record, pin, PinRole::SecurityOfficer) : std::nullopt;
  FailUnless(key.has_value(), CKR_PIN_INCORRECT);
  return {std::move(*key), attempt, *record};
}

Token::PinCheck Token::OpenUserRecord(ByteView pin) {
  const auto current = db_->Setting(kUserPin);
  FailUnless(current.has_value(), CKR_USER_PIN_NOT_INITIALIZED);
  // A PIN this instance has verified against the current record is right without the slow
  // derivation. With no failure in the current run there is nothing to count or restart;
  // otherwise it is counted like any attempt, and refused once the PIN is locked.
  if (auto key = verifiedPins_.Recognise(*current, pin)) {
    PinAttempts attempts(*db_, PinRole::User);
    return {std::move(*key), attempts.Failures() == 0 ? kNoAttempt : attempts.Begin(), *current};
  }
  // Counted before the PIN is checked: a wrong PIN simply leaves the count standing.
  const int64_t attempt = PinAttempts(*db_, PinRole::User).Begin();
  const auto record = db_->Setting(kUserPin);
  auto key = record ? UnwrapTokenKey(*record, pin, PinRole::User) : std::nullopt;
  FailUnless(key.has_value(), CKR_PIN_INCORRECT);
  verifiedPins_.Remember(*record, pin, *key);
  return {std::move(*key), attempt, *record};
}

void Token::LogIn(CK_USER_TYPE userType, ByteView pin) {
  if (userType == CKU_CONTEXT_SPECIFIC) Fail(CKR_OPERATION_NOT_INITIALIZED);
  FailUnless(userType == CKU_USER || userType == CKU_SO, CKR_USER_TYPE_INVALID);
  LoginState wanted = userType == CKU_USER ? LoginState::User : LoginState::SecurityOfficer;
  if (login_ == wanted) Fail(CKR_USER_ALREADY_LOGGED_IN);
  if (login_ != LoginState::Public) Fail(CKR_USER_ANOTHER_ALREADY_LOGGED_IN);
  const PinRole role = wanted == LoginState::User ? PinRole::User : PinRole::SecurityOfficer;
  PinCheck check = role == PinRole::User ? OpenUserRecord(pin) : OpenSoRecord(pin);
  FinishLogin(role, check, pin);
  tokenKey_ = std::move(check.tokenKey);
  keyGeneration_ = db_->Setting(kKeyGeneration).value_or(Bytes());
  login_ = wanted;
}

void Token::FinishLogin(PinRole role, const PinCheck& check, ByteView pin) {
  std::optional<Bytes> rewritten;
  if (IsEarlierPinRecord(check.record) && !db_->Db().ReadOnly()) {
    rewritten = WrapTokenKey(check.tokenKey, pin, role);
  }
  if (check.attempt == kNoAttempt && !rewritten) return;
  const char* setting = role == PinRole::User ? kUserPin : kSoPin;
  store::WriteTransaction transaction(db_->Db());
  if (check.attempt != kNoAttempt) PinAttempts(*db_, role).RecordSuccess(check.attempt);
  if (rewritten && db_->Setting(setting) != check.record) rewritten.reset();
  if (rewritten) db_->PutSetting(setting, *rewritten);
  transaction.Commit();
  if (rewritten && role == PinRole::User) verifiedPins_.Remember(*rewritten, pin, check.tokenKey);
}

void Token::LogOut() {
  login_ = LoginState::Public;
  tokenKey_ = crypto::SecretBytes();
  keyGeneration_.clear();
}

void Token::InitUserPin(ByteView pin) {
  FailUnless(login_ == LoginState::SecurityOfficer, CKR_USER_NOT_LOGGED_IN);
  CheckNewPinLength(pin);
  Bytes record = WrapTokenKey(tokenKey_, pin, PinRole::User);
  verifiedPins_.Forget();
  store::WriteTransaction transaction(db_->Db());
  db_->PutSetting(kUserPin, record);
  PinAttempts(*db_, PinRole::User).Restart();
  transaction.Commit();
}

void Token::ChangePin(ByteView oldPin, ByteView newPin) {
  CheckNewPinLength(newPin);
  if (login_ == LoginState::SecurityOfficer) {
    PinCheck check = OpenSoRecord(oldPin);
    Bytes record = WrapTokenKey(check.tokenKey, newPin, PinRole::SecurityOfficer);
    store::WriteTransaction transaction(db_->Db());
    PinAttempts(*db_, PinRole::SecurityOfficer).RecordSuccess(check.attempt);
    db_->PutSetting(kSoPin, record);
    transaction.Commit();
    return;
  }
  PinCheck check = OpenUserRecord(oldPin);
  Bytes record = WrapTokenKey(check.tokenKey, newPin, PinRole::User);
  verifiedPins_.Forget();
  store::WriteTransaction transaction(db_->Db());
  PinAttempts(*db_, PinRole::User).RecordSuccess(check.attempt);
  db_->PutSetting(kUserPin, record);
  transaction.Commit();
}

void Token::Reinitialise(ByteView soPin, const CK_UTF8CHAR* label) {
  const PinCheck check = OpenSoRecord(soPin);  // only the right SO PIN may start the token afresh
  crypto::SecretBytes tokenKey = NewTokenKey();
  Bytes soRecord = WrapTokenKey(tokenKey, soPin, PinRole::SecurityOfficer);
  objects_.Clear();
  verifiedPins_.Forget();
  store::WriteTransaction transaction(db_->Db());
  db_->DeleteAllObjects();
  db_->DeleteSetting(kUserPin);
  db_->PutSetting(kSoPin, soRecord);
  db_->PutSetting(kLabel, LabelBytes(label));
  db_->PutSetting(kKeyGeneration, NewKeyGeneration());
  PinAttempts(*db_, PinRole::User).Restart();
  PinAttempts(*db_, PinRole::SecurityOfficer).RecordSuccess(check.attempt);
  transaction.Commit();
  LogOut();
}

const crypto::SecretBytes& Token::UserTokenKey() {
  FailUnless(login_ == LoginState::User, CKR_USER_NOT_LOGGED_IN);
  if (db_->Setting(kKeyGeneration).value_or(Bytes()) != keyGeneration_) {
    LogOut();
    Fail(CKR_USER_NOT_LOGGED_IN);
  }
  return tokenKey_;
}

}  // namespace ztsoft::core
