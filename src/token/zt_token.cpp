// ZtToken: PINs, token information, the session, and the token's dump.
#include "token/zt_token.h"

#include <cstdio>
#include <mutex>

#include "token/token_module.h"
#include "token/token_settings.h"

namespace zt {
namespace {

constexpr const char* kPinCopyLabel = "ZtToken::ZtToken_CK_SLOT_ID_CHAR*_CHAR*_CHAR";
constexpr const char* kSessionLabel = "ZtToken::ZtToken_ULONG_CHAR*_CHAR*_ZtSession";
constexpr const char* kQueryInfoLabel = "ZtToken::QueryInfo_ZtException";

const char* YesNo(CK_FLAGS flags, CK_FLAGS flag) { return (flags & flag) != 0 ? "Yes" : "No"; }

}  // namespace

ZtToken::ZtToken(CK_SLOT_ID slotId, const char* userPin, const char* soPin)
    : soPin_(soPin != nullptr ? soPin : DefaultSoPin(), kPinCopyLabel),
      userPin_(userPin != nullptr ? userPin : DefaultUserPin(), kPinCopyLabel),
      slotId_(slotId) {
  QueryInfo();
  session_ = NewTracked<ZtSession>(kSessionLabel, slotId_, userPin_.Text(), soPin_.Text());
}

ZtToken::~ZtToken() {
  // For speed only, as in ~ZtHost. The PIN copies are wiped before the session goes, which
  // logs out and closes itself (answers ignored: at unload the module is finalised already).
  std::lock_guard lock(RegistryMutex());
  soPin_.Reset();
  userPin_.Reset();
  session_.reset();
}

void ZtToken::QueryInfo() { CallModule(kQueryInfoLabel, Module().C_GetTokenInfo, slotId_, &tokenInfo_); }

ZtSession& ZtToken::GetSession() { return *session_; }

void ZtToken::Dump() {
  const CK_TOKEN_INFO& t = tokenInfo_;
  std::printf(
      "\nToken:\nLabel: %.32s\nManufacturer: %.32s\nModel: %.16s\nSerial number: %.16s\nHardware version: "
      "%d.%d\nFirmware version: %d.%d\nCurrent session count: %d\nMaximum session count: %d\nMaximum RW session "
      "count: %d\nPIN length: [%d...%d]\nPublic memory : %d / %d\nPrivate memory : %d / %d\nRandom number "
      "generator: %s\nIs write protected: %s\nLogin required: %s\nUser PIN is set: %s\nRestore key not needed: "
      "%s\nClock on token: %s\nHas protected authentication path: %s\nDual crypto operations: %s\n",
      reinterpret_cast<const char*>(t.label), reinterpret_cast<const char*>(t.manufacturerID),
      reinterpret_cast<const char*>(t.model), reinterpret_cast<const char*>(t.serialNumber), t.hardwareVersion.major,
      t.hardwareVersion.minor, t.firmwareVersion.major, t.firmwareVersion.minor, static_cast<int>(t.ulSessionCount),
      static_cast<int>(t.ulMaxSessionCount), static_cast<int>(t.ulMaxRwSessionCount), static_cast<int>(t.ulMinPinLen),
      static_cast<int>(t.ulMaxPinLen), static_cast<int>(t.ulFreePublicMemory), static_cast<int>(t.ulTotalPublicMemory),
      static_cast<int>(t.ulFreePrivateMemory), static_cast<int>(t.ulTotalPrivateMemory), YesNo(t.flags, CKF_RNG),
      YesNo(t.flags, CKF_WRITE_PROTECTED), YesNo(t.flags, CKF_LOGIN_REQUIRED), YesNo(t.flags, CKF_USER_PIN_INITIALIZED),
      YesNo(t.flags, CKF_RESTORE_KEY_NOT_NEEDED), YesNo(t.flags, CKF_CLOCK_ON_TOKEN),
      YesNo(t.flags, CKF_PROTECTED_AUTHENTICATION_PATH), YesNo(t.flags, CKF_DUAL_CRYPTO_OPERATIONS));
}

}  // namespace zt
