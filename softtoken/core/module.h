// The module's state: one heap object that lives for the whole process and is never
// destroyed, so that calls arriving after static destruction or OpenSSL's exit cleanup
// still find a valid (finalised) state and answer CKR_CRYPTOKI_NOT_INITIALIZED.
// Every entry point holds its mutex for the whole call.
#pragma once

#include <p11-kit/pkcs11.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/object_handles.h"
#include "core/session.h"
#include "core/token.h"
#include "objects/attribute_set.h"

namespace ztsoft::core {

struct SessionObject {
  CK_SLOT_ID slot = 0;
  CK_SESSION_HANDLE owner = 0;
  objects::AttributeSet attributes;
};

class Module {
 public:
  // Held by every entry point for the whole call.
  std::mutex& Mutex() { return mutex_; }

  bool Initialised() const { return initialised_; }
  // C_Initialize: store directory, token files, a fresh key for session objects' secrets.
  void Initialise();
  // C_Finalize: drops sessions, tokens and objects; touches no OpenSSL state.
  void Finalise() noexcept;

  // Rereads the store directory, adding tokens other processes made and dropping removed
  // ones that no session holds. The free slot is the one after the newest token.
  void RefreshSlots();
  std::vector<CK_SLOT_ID> SlotList();
  bool IsFreeSlot(CK_SLOT_ID slot) const { return slot == freeSlot_; }
  // CKR_SLOT_ID_INVALID for a slot that is neither a token's nor the free one.
  void CheckSlot(CK_SLOT_ID slot);
  // The initialised token of the slot; CKR_TOKEN_NOT_RECOGNIZED for the free slot,
  // CKR_DEVICE_REMOVED once the token's file was deleted or replaced.
  Token& TokenOf(CK_SLOT_ID slot);
  // C_InitToken: a new token on the free slot or a fresh start of an existing one.
  void InitToken(CK_SLOT_ID slot, ByteView soPin, const CK_UTF8CHAR* label);

  Session& SessionOf(CK_SESSION_HANDLE handle);
  Session& OpenSession(CK_SLOT_ID slot, CK_FLAGS flags);
  void CloseSession(CK_SESSION_HANDLE handle);
  void CloseAllSessions(CK_SLOT_ID slot);
  std::size_t SessionCount(CK_SLOT_ID slot, bool readWriteOnly) const;

  ObjectHandles& Handles() { return handles_; }
  std::map<CK_OBJECT_HANDLE, SessionObject>& SessionObjects() { return sessionObjects_; }
  const crypto::SecretBytes& SessionObjectKey() const { return sessionObjectKey_; }

 private:
  std::mutex mutex_;
  bool initialised_ = false;
  std::string directory_;
  std::map<CK_SLOT_ID, std::unique_ptr<Token>> tokens_;
  std::set<CK_SLOT_ID> damaged_;  // token files that cannot be opened as token databases
  CK_SLOT_ID freeSlot_ = 0;
  std::map<CK_SESSION_HANDLE, std::unique_ptr<Session>> sessions_;
  CK_SESSION_HANDLE nextSession_ = 1;
  ObjectHandles handles_;
  std::map<CK_OBJECT_HANDLE, SessionObject> sessionObjects_;
  crypto::SecretBytes sessionObjectKey_;
};

// The process's module state (created on first use, never destroyed).
Module& TheModule();

}  // namespace ztsoft::core
