// ZtSession: the one read-write PKCS#11 session of a token. It keeps the login mode
// and the token's PINs, and wraps every module call made on a session. The container
// operations, object retrieval and request generation are further operations of it,
// defined with their subsystems (token/, objects/, request/).
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <vector>

#include "loader/two_call_reads.h"
#include "runtime/allocation_registry.h"
#include "runtime/function_ref.h"

namespace zt {

class ZtObject;
class ZtCertRequestData;

using ZtHandleList = std::vector<CK_OBJECT_HANDLE>;

class ZtSession {
 public:
  // Both PINs zero-terminated UTF-8, not null (a null PIN fails with CKR_PIN_INCORRECT).
  ZtSession(CK_SLOT_ID slotId, const char* userPin, const char* soPin);
  ~ZtSession();
  ZtSession(const ZtSession&) = delete;
  ZtSession& operator=(const ZtSession&) = delete;

  // Logs in as the given user type unless already logged in that way.
  void SetMode(CK_USER_TYPE userType);
  // Logs out when someone is logged in; the module's answer is ignored.
  void LogOut();
  int32_t LoginMode() const { return loginMode_; }
  CK_SESSION_HANDLE Handle() const { return sessionHandle_; }
  CK_SLOT_ID SlotId() const { return slotId_; }

  CK_OBJECT_HANDLE CreateObject(CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount);
  void CloseObject(CK_OBJECT_HANDLE hObject);
  void GetObjectAttribute(CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount);
  // One attribute in two C_GetAttributeValue calls (loader/two_call_reads.h), storage from
  // allocate (the caller's); what the module answered is the caller's to judge.
  loader::AttributeRead ReadAttribute(CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_TYPE type,
                                      FunctionRef<void*(CK_ULONG)> allocate);
  // What a failing C_FindObjects means: the end of the search (the list keeps what was
  // found), or a failure of the search with the module's code (for lookups that must not
  // miss an object, so that none is made twice).
  enum class SearchFailure { kEndsSearch, kFailsSearch };
  // Every matching handle in the module's order; the caller owns the list.
  TrackedObject<ZtHandleList> FindObjects(CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount,
                                          SearchFailure onFailure = SearchFailure::kFailsSearch);

  // Containers (token/container_operations.cpp). Names and IDs are zero-terminated UTF-8.
  void GenerateKeys(const char* privateKeyId, const char* publicKeyId, const char* privateKeyLabel,
                    const char* publicKeyLabel, CK_OBJECT_HANDLE* publicKey, CK_OBJECT_HANDLE* privateKey);
  CK_OBJECT_HANDLE FindContainerObject(CK_OBJECT_CLASS objectClass, const char* containerName);
  // CKA_VALUE of the container's public key / certificate, in a tracked block.
  TrackedArray<uint8_t> GetPublicKey(const char* containerName, CK_ULONG& length);
  TrackedArray<uint8_t> GetCertificate(const char* containerName, CK_ULONG& length);
  CK_OBJECT_HANDLE ImportCertificate(const char* containerName, const char* label, const uint8_t* certificate,
                                     CK_ULONG length);

  // Object retrieval (objects/object_retrieval.cpp).
  void GetObjectAttributes(CK_OBJECT_HANDLE hObject, ZtObject** object);

  // Request generation (request/request_generation.cpp): the DER request in a tracked block.
  TrackedArray<uint8_t> CreateCertificateRequest(CK_OBJECT_HANDLE publicKey, const ZtCertRequestData& requestData,
                                                 uint32_t* length);

 private:
  // Fails with CKR_USER_TYPE_INVALID under the label unless the user is logged in.
  void RequireUser(const char* label) const;

  uint8_t* soPin_ = nullptr;
  uint8_t* userPin_ = nullptr;
  int32_t loginMode_ = -1;
  CK_SLOT_ID slotId_ = 0;
  CK_SESSION_HANDLE sessionHandle_ = CK_INVALID_HANDLE;
};

}  // namespace zt
