// Signing and verification: C_SignInit, C_Sign, C_SignUpdate, C_SignFinal, C_VerifyInit,
// C_Verify, C_VerifyUpdate, C_VerifyFinal. Multi-part calls collect the data and sign
// (or verify) it at the end.
#include "core/signing.h"
#include "entry/entry_guard.h"
#include "entry/operation_scope.h"

using namespace ztsoft;

namespace {

// C_SignInit and C_VerifyInit: start(objects, mechanism, key) makes the session's
// operation (the member `operation` of the session) with the key of the handle.
template <typename Operation, typename Start>
CK_RV StartWithKey(CK_SESSION_HANDLE hSession, std::optional<Operation> core::Session::*operation, Start start,
                   CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return entry::WithSession(hSession, [&](core::Module& module, core::Session& session) -> CK_RV {
    if (session.*operation) return CKR_OPERATION_ACTIVE;
    const core::MechanismEntry& mechanism = core::CheckedMechanism(pMechanism, false);
    core::ObjectService objects(module, session);
    session.*operation = start(objects, mechanism, hKey);
    return CKR_OK;
  });
}

// C_Sign and C_SignFinal: the signature into the caller's buffer by the two-call convention.
CK_RV SignInto(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
               CK_ULONG_PTR pulSignatureLen) {
  return entry::WithSession(hSession, [&](core::Module&, core::Session& session) -> CK_RV {
    return entry::FinishInto(session.sign, pData, ulDataLen, pSignature, pulSignatureLen,
                             core::SignatureSizeOf(session.sign), core::FinishSign);
  });
}

// C_Verify and C_VerifyFinal.
CK_RV VerifyWith(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
                 CK_ULONG ulSignatureLen) {
  return entry::WithSession(hSession, [&](core::Module&, core::Session& session) -> CK_RV {
    if (!session.verify) return CKR_OPERATION_NOT_INITIALIZED;
    entry::OperationScope scope(session.verify);
    if ((pData == nullptr && ulDataLen != 0) || (pSignature == nullptr && ulSignatureLen != 0)) {
      return CKR_ARGUMENTS_BAD;
    }
    entry::Append(session.verify->data, pData, ulDataLen);
    return core::FinishVerify(*session.verify, crypto::ByteView(pSignature, ulSignatureLen));
  });
}

}  // namespace

ZT_ENTRY CK_RV C_SignInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return StartWithKey(hSession, &core::Session::sign, core::StartSign, pMechanism, hKey);
}

ZT_ENTRY CK_RV C_Sign(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
                      CK_ULONG_PTR pulSignatureLen) {
  return SignInto(hSession, pData, ulDataLen, pSignature, pulSignatureLen);
}

ZT_ENTRY CK_RV C_SignUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return entry::AppendPartTo(hSession, &core::Session::sign, pPart, ulPartLen);
}

ZT_ENTRY CK_RV C_SignFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen) {
  return SignInto(hSession, nullptr, 0, pSignature, pulSignatureLen);
}

ZT_ENTRY CK_RV C_VerifyInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return StartWithKey(hSession, &core::Session::verify, core::StartVerify, pMechanism, hKey);
}

ZT_ENTRY CK_RV C_Verify(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
                        CK_ULONG ulSignatureLen) {
  return VerifyWith(hSession, pData, ulDataLen, pSignature, ulSignatureLen);
}

ZT_ENTRY CK_RV C_VerifyUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return entry::AppendPartTo(hSession, &core::Session::verify, pPart, ulPartLen);
}

ZT_ENTRY CK_RV C_VerifyFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen) {
  return VerifyWith(hSession, nullptr, 0, pSignature, ulSignatureLen);
}
