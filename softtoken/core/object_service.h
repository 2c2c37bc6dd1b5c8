// Objects as sessions see them: token objects in the token database, session objects in
// memory. Applies visibility (CKA_PRIVATE only for the logged-in user), write rules
// (read-only sessions, login) and keeps private key values sealed wherever they rest.
#pragma once

#include <p11-kit/pkcs11.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/module.h"
#include "objects/attribute_set.h"

namespace ztsoft::core {

// Internal attribute of a private key: its public value, which signing needs. Never
// readable or searchable from outside (the attribute policy does not know it).
inline constexpr CK_ATTRIBUTE_TYPE kPublicValueOfPrivateKey = CKA_VENDOR_DEFINED | 0x5A540001UL;

struct LoadedObject {
  CK_OBJECT_HANDLE handle = 0;
  bool onToken = false;
  CK_SLOT_ID slot = 0;
  int64_t row = 0;
  objects::AttributeSet attributes;  // a private CKA_VALUE is sealed here
};

class ObjectService {
 public:
  ObjectService(Module& module, Session& session);

  // Stores a complete object (a private CKA_VALUE in the clear; it is sealed here).
  CK_OBJECT_HANDLE Create(const objects::AttributeSet& object);
  // Stores the two keys of a pair in one transaction.
  std::pair<CK_OBJECT_HANDLE, CK_OBJECT_HANDLE> CreatePair(const objects::AttributeSet& publicKey,
                                                           const objects::AttributeSet& privateKey);
  // CKR_OBJECT_HANDLE_INVALID for a handle this session cannot see.
  LoadedObject Load(CK_OBJECT_HANDLE handle);
  // The attributes of a handle this session can see, as Load checks it, without a copy:
  // valid until the object or the cache changes (the caller holds the module's lock).
  const objects::AttributeSet& View(CK_OBJECT_HANDLE handle);
  void Replace(const LoadedObject& object, const objects::AttributeSet& attributes);
  void Destroy(const LoadedObject& object);
  std::vector<CK_OBJECT_HANDLE> Find(const objects::AttributeSet& criteria);

  // The clear private value of a loaded private key.
  crypto::SecretBytes PrivateValue(const LoadedObject& key);
  // The object in the clear (private value unsealed) for copying.
  objects::AttributeSet Unsealed(const LoadedObject& object);

 private:
  bool UserLoggedIn() const;
  // The object of the handle wherever it lives; the shared pointer keeps a cached token
  // object alive for the call. Checks the slot and the object's visibility.
  struct Located {
    const objects::AttributeSet* attributes = nullptr;
    std::shared_ptr<const objects::AttributeSet> keepAlive;
    std::optional<TokenObjectRef> tokenObject;
  };
  Located Locate(CK_OBJECT_HANDLE handle);
  void CheckWritable(const objects::AttributeSet& object) const;
  const crypto::SecretBytes& SealingKey(bool onToken) const;
  objects::AttributeSet Sealed(const objects::AttributeSet& object, bool onToken) const;

  Module& module_;
  Session& session_;
  Token& token_;
  std::shared_ptr<const objects::AttributeSet> viewed_;  // what View last returned, kept alive
};

}  // namespace ztsoft::core
