// Object handles: small numbers, unique across the module's tokens and session objects,
// valid as long as the object lives (token rows are never reused: AUTOINCREMENT).
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace ztsoft::core {

struct TokenObjectRef {
  CK_SLOT_ID slot;
  int64_t row;
  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads the 0 of a defaulted <=>
  auto operator<=>(const TokenObjectRef&) const = default;
};

class ObjectHandles {
 public:
  CK_OBJECT_HANDLE ForTokenObject(TokenObjectRef ref);
  std::optional<TokenObjectRef> TokenObject(CK_OBJECT_HANDLE handle) const;
  CK_OBJECT_HANDLE NewHandle() { return next_++; }
  void Forget(CK_OBJECT_HANDLE handle);
  // Every handle of the slot's token objects (a token that left its slot).
  void ForgetSlot(CK_SLOT_ID slot);
  void Clear();

 private:
  CK_OBJECT_HANDLE next_ = 1;
  std::map<CK_OBJECT_HANDLE, TokenObjectRef> byHandle_;
  std::map<TokenObjectRef, CK_OBJECT_HANDLE> byRef_;
  // The handle TokenObject found last (reads come in runs per object); a handle's entry
  // never changes while it lives, so only Forget and Clear drop it.
  mutable CK_OBJECT_HANDLE lastHandle_ = CK_INVALID_HANDLE;
  mutable TokenObjectRef lastRef_{};
};

}  // namespace ztsoft::core
