// ZtSession: the one read-write PKCS#11 session of a token. It keeps the login mode and
// the token's PINs, and holds only what speaks to the module on a session: open and close,
// log in and out, find, read attributes, generate a key pair, create and destroy objects,
// list the slot's mechanisms, sign and digest, and have the module build a request.
// Each method names the C_ functions it calls, through the funnel of token/module_call.h.
// The operations built on it are free functions of their subsystems: the containers in
// token/container_operations.h, object retrieval in objects/object_retrieval.h, request
// generation in request/request_generation.h, request signing in request/request_signing.h.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <span>
#include <vector>

#include "loader/two_call_reads.h"
#include "runtime/allocation_registry.h"
#include "runtime/function_ref.h"
#include "token/pin_copy.h"

namespace zt {

using ZtHandleList = std::vector<CK_OBJECT_HANDLE>;

class ZtSession {
 public:
  // C_OpenSession (serial, read-write). Both PINs zero-terminated UTF-8, not null (a null
  // PIN fails with CKR_PIN_INCORRECT); copied before the session is opened.
  ZtSession(CK_SLOT_ID slotId, const char* userPin, const char* soPin);
  // Wipes the PIN copies, then C_Logout when someone is logged in and C_CloseSession (both
  // answers ignored).
  ~ZtSession();
  ZtSession(const ZtSession&) = delete;
  ZtSession& operator=(const ZtSession&) = delete;

  // C_Login as the given user type unless already logged in that way (C_Logout first, its
  // answer ignored, when logged in as the other type).
  void SetMode(CK_USER_TYPE userType);
  // C_Logout when someone is logged in; the module's answer is ignored.
  void LogOut();
  int32_t LoginMode() const { return loginMode_; }
  // Fails with CKR_USER_TYPE_INVALID under the label unless the user is logged in; calls nothing.
  void RequireUser(const char* label) const;
  CK_SESSION_HANDLE Handle() const { return sessionHandle_; }
  CK_SLOT_ID SlotId() const { return slotId_; }

  // C_CreateObject, once the user is logged in; a refusal fails with the module's code.
  CK_OBJECT_HANDLE CreateObject(CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount);
  // C_CreateObject with the module's answer handed back, for a caller that interprets it.
  CK_RV CreateObjectResult(CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount, CK_OBJECT_HANDLE* hObject);
  // C_DestroyObject; a refusal fails with the module's code.
  void CloseObject(CK_OBJECT_HANDLE hObject);
  // C_DestroyObject for clean-up whose answer does not change the outcome.
  void DestroyObjectIgnoringResult(CK_OBJECT_HANDLE hObject);
  // C_GetAttributeValue; a result other than CKR_OK fails with the module's code.
  void GetObjectAttribute(CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount);
  // C_GetAttributeValue with the module's answer handed back, for a caller that interprets it.
  CK_RV GetObjectAttributeResult(CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount);
  // One attribute in two C_GetAttributeValue calls (loader/two_call_reads.h), storage from
  // allocate (the caller's); what the module answered is the caller's to judge.
  loader::AttributeRead ReadAttribute(CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_TYPE type,
                                      FunctionRef<void*(CK_ULONG)> allocate);
  // C_GenerateKeyPair with the module's answer handed back, for a caller that interprets it.
  CK_RV GenerateKeyPairResult(CK_MECHANISM* mechanism, CK_ATTRIBUTE* publicTemplate, CK_ULONG publicCount,
                              CK_ATTRIBUTE* privateTemplate, CK_ULONG privateCount, CK_OBJECT_HANDLE* publicKey,
                              CK_OBJECT_HANDLE* privateKey);
  // What a failing C_FindObjects means: the end of the search (the list keeps what was
  // found), or a failure of the search with the module's code (for lookups that must not
  // miss an object, so that none is made twice).
  enum class SearchFailure { kEndsSearch, kFailsSearch };
  // C_FindObjectsInit, C_FindObjects one handle at a time, C_FindObjectsFinal (always, also
  // after a failure): every matching handle in the module's order; the caller owns the list.
  TrackedObject<ZtHandleList> FindObjects(CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount,
                                          SearchFailure onFailure = SearchFailure::kFailsSearch);

  // Whether the module has the optional functions (bound with it when it has them):
  // C_GetMechanismList; C_SignInit and C_Sign; C_DigestInit and C_Digest. Calls nothing.
  static bool CanListMechanisms();
  static bool CanSign();
  static bool CanDigest();
  // C_GetMechanismList for the session's slot (a null list asks for the count); a refusal
  // fails with the module's code under the label.
  void GetMechanismList(CK_MECHANISM_TYPE* list, CK_ULONG* count, const char* label) const;
  // C_SignInit with the mechanism (no parameter) and the key, then a single-part C_Sign of
  // the input into the output; the length the module wrote. A refusal of either call fails
  // with the module's code under the label.
  CK_ULONG Sign(CK_MECHANISM_TYPE mechanism, CK_OBJECT_HANDLE key, std::span<const uint8_t> input,
                std::span<uint8_t> output, const char* label);
  // C_DigestInit with the mechanism (no parameter), then a single-part C_Digest of the
  // input into the output; the length the module wrote. A refusal of either call fails with
  // the module's code under the label.
  CK_ULONG Digest(CK_MECHANISM_TYPE mechanism, std::span<const uint8_t> input, std::span<uint8_t> output,
                  const char* label);
  // Whether the module has both vendor functions of a request it builds (createCSR and
  // freeBuffer, include/ztpkcs11_vendor.h). Calls nothing.
  static bool CanCreateCsr();
  // The vendor function createCSR on the session: the module builds and signs the request
  // of the public key over the subject and extension texts (the reserved arguments zero)
  // into a buffer of its own; a refusal fails with the module's code under the label.
  void CreateCsr(CK_OBJECT_HANDLE publicKey, CK_CHAR_PTR* subject, CK_ULONG subjectCount, CK_CHAR_PTR* extensions,
                 CK_ULONG extensionCount, CK_BYTE_PTR* request, CK_ULONG* requestLength, const char* label);
  // The vendor function freeBuffer for a buffer of createCSR; its answer is ignored.
  static void ReleaseCsrBuffer(CK_BYTE_PTR buffer);

 private:
  PinCopy soPin_;
  PinCopy userPin_;
  int32_t loginMode_ = -1;
  CK_SLOT_ID slotId_ = 0;
  CK_SESSION_HANDLE sessionHandle_ = CK_INVALID_HANDLE;
};

}  // namespace zt
