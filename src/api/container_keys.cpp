// Making and removing a new container's key pair for the exports that create containers.
#include "api/container_keys.h"

#include "api/export_texts.h"
#include "convert/conversions.h"
#include "runtime/allocation_registry.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"
#include "token/container_operations.h"
#include "token/token_lock.h"

namespace zt {

void GenerateContainerKeys(ExportFrame& frame, const char16_t* containerName, const char* label,
                           NewContainerKeys& keys) {
  ZtSession& session = frame.ReachSession();
  TrackedArray<char> privateKeyLabel = NewIdentifierText();
  TrackedArray<char> publicKeyLabel = NewIdentifierText();
  TrackedArray<uint8_t> name(ConvertToUtf8(containerName));
  frame.LogIn();
  // Held from the check to the end of the creation, so that of several processes making
  // one name at once exactly one makes it and the others find it there.
  const TokenLock lock(frame.ReachToken(), label);
  if (FindContainerObject(session, CKO_PRIVATE_KEY, AsText(name)) != CK_INVALID_HANDLE) {
    ThrowFailure(LIBR_CONTAINER_EXISTS, label);
  }
  GenerateKeys(session, AsText(name), AsText(name), privateKeyLabel.get(), publicKeyLabel.get(), &keys.publicKey,
               &keys.privateKey);
}

void RemoveContainerKeys(ZtSession& session, const NewContainerKeys& keys) {
  if (keys.publicKey != CK_INVALID_HANDLE) session.CloseObject(keys.publicKey);
  if (keys.privateKey != CK_INVALID_HANDLE) session.CloseObject(keys.privateKey);
}

}  // namespace zt
