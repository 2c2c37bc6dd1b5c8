// The PKCS#11 functions in the order of CK_FUNCTION_LIST, each with its parameters and the
// arguments that pass them on. ZT_PKCS11_FUNCTIONS(X) expands X(name, parameters, arguments)
// once per function, e.g. X(C_CloseSession, (CK_SESSION_HANDLE hSession), (hSession)), so a
// module builds its function table from the names alone and a proxy defines each entry point
// that forwards its arguments without typing a signature again (the software token, the test
// proxy and the benchmark's timing proxy all do). A user that needs only the name defines
// X(name, ...).
#ifndef ZT_PKCS11_FUNCTION_NAMES_H
#define ZT_PKCS11_FUNCTION_NAMES_H

// NOLINTBEGIN(cppcoreguidelines-macro-usage): a list of functions is what a macro is for
// clang-format off
#define ZT_PKCS11_FUNCTIONS(X) \
  X(C_Initialize, (CK_VOID_PTR pInitArgs), (pInitArgs)) \
  X(C_Finalize, (CK_VOID_PTR pReserved), (pReserved)) \
  X(C_GetInfo, (CK_INFO_PTR pInfo), (pInfo)) \
  X(C_GetFunctionList, (CK_FUNCTION_LIST_PTR_PTR ppFunctionList), (ppFunctionList)) \
  X(C_GetSlotList, (CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount), \
    (tokenPresent, pSlotList, pulCount)) \
  X(C_GetSlotInfo, (CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo), (slotID, pInfo)) \
  X(C_GetTokenInfo, (CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo), (slotID, pInfo)) \
  X(C_GetMechanismList, (CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList, CK_ULONG_PTR pulCount), \
    (slotID, pMechanismList, pulCount)) \
  X(C_GetMechanismInfo, (CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo), \
    (slotID, type, pInfo)) \
  X(C_InitToken, (CK_SLOT_ID slotID, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen, CK_UTF8CHAR_PTR pLabel), \
    (slotID, pPin, ulPinLen, pLabel)) \
  X(C_InitPIN, (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen), (hSession, pPin, ulPinLen)) \
  X(C_SetPIN, \
    (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pOldPin, CK_ULONG ulOldLen, CK_UTF8CHAR_PTR pNewPin, \
     CK_ULONG ulNewLen), \
    (hSession, pOldPin, ulOldLen, pNewPin, ulNewLen)) \
  X(C_OpenSession, \
    (CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR pApplication, CK_NOTIFY Notify, CK_SESSION_HANDLE_PTR phSession), \
    (slotID, flags, pApplication, Notify, phSession)) \
  X(C_CloseSession, (CK_SESSION_HANDLE hSession), (hSession)) \
  X(C_CloseAllSessions, (CK_SLOT_ID slotID), (slotID)) \
  X(C_GetSessionInfo, (CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo), (hSession, pInfo)) \
  X(C_GetOperationState, \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pOperationState, CK_ULONG_PTR pulOperationStateLen), \
    (hSession, pOperationState, pulOperationStateLen)) \
  X(C_SetOperationState, \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pOperationState, CK_ULONG ulOperationStateLen, \
     CK_OBJECT_HANDLE hEncryptionKey, CK_OBJECT_HANDLE hAuthenticationKey), \
    (hSession, pOperationState, ulOperationStateLen, hEncryptionKey, hAuthenticationKey)) \
  X(C_Login, (CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen), \
    (hSession, userType, pPin, ulPinLen)) \
  X(C_Logout, (CK_SESSION_HANDLE hSession), (hSession)) \
  X(C_CreateObject, \
    (CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phObject), \
    (hSession, pTemplate, ulCount, phObject)) \
  X(C_CopyObject, \
    (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount, \
     CK_OBJECT_HANDLE_PTR phNewObject), \
    (hSession, hObject, pTemplate, ulCount, phNewObject)) \
  X(C_DestroyObject, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject), (hSession, hObject)) \
  X(C_GetObjectSize, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ULONG_PTR pulSize), \
    (hSession, hObject, pulSize)) \
  X(C_GetAttributeValue, \
    (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount), \
    (hSession, hObject, pTemplate, ulCount)) \
  X(C_SetAttributeValue, \
    (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount), \
    (hSession, hObject, pTemplate, ulCount)) \
  X(C_FindObjectsInit, (CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount), \
    (hSession, pTemplate, ulCount)) \
  X(C_FindObjects, \
    (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE_PTR phObject, CK_ULONG ulMaxObjectCount, \
     CK_ULONG_PTR pulObjectCount), \
    (hSession, phObject, ulMaxObjectCount, pulObjectCount)) \
  X(C_FindObjectsFinal, (CK_SESSION_HANDLE hSession), (hSession)) \
  ZT_PKCS11_KEY_OPERATION(X, C_EncryptInit) \
  ZT_PKCS11_TRANSFORM(X, C_Encrypt) \
  ZT_PKCS11_TRANSFORM(X, C_EncryptUpdate) \
  ZT_PKCS11_FINAL(X, C_EncryptFinal) \
  ZT_PKCS11_KEY_OPERATION(X, C_DecryptInit) \
  ZT_PKCS11_TRANSFORM(X, C_Decrypt) \
  ZT_PKCS11_TRANSFORM(X, C_DecryptUpdate) \
  ZT_PKCS11_FINAL(X, C_DecryptFinal) \
  X(C_DigestInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism), (hSession, pMechanism)) \
  ZT_PKCS11_TRANSFORM(X, C_Digest) \
  ZT_PKCS11_INPUT(X, C_DigestUpdate) \
  X(C_DigestKey, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hKey), (hSession, hKey)) \
  ZT_PKCS11_FINAL(X, C_DigestFinal) \
  ZT_PKCS11_KEY_OPERATION(X, C_SignInit) \
  ZT_PKCS11_TRANSFORM(X, C_Sign) \
  ZT_PKCS11_INPUT(X, C_SignUpdate) \
  ZT_PKCS11_FINAL(X, C_SignFinal) \
  ZT_PKCS11_KEY_OPERATION(X, C_SignRecoverInit) \
  ZT_PKCS11_TRANSFORM(X, C_SignRecover) \
  ZT_PKCS11_KEY_OPERATION(X, C_VerifyInit) \
  X(C_Verify, \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, \
     CK_ULONG ulSignatureLen), \
    (hSession, pData, ulDataLen, pSignature, ulSignatureLen)) \
  ZT_PKCS11_INPUT(X, C_VerifyUpdate) \
  ZT_PKCS11_INPUT(X, C_VerifyFinal) \
  ZT_PKCS11_KEY_OPERATION(X, C_VerifyRecoverInit) \
  ZT_PKCS11_TRANSFORM(X, C_VerifyRecover) \
  ZT_PKCS11_TRANSFORM(X, C_DigestEncryptUpdate) \
  ZT_PKCS11_TRANSFORM(X, C_DecryptDigestUpdate) \
  ZT_PKCS11_TRANSFORM(X, C_SignEncryptUpdate) \
  ZT_PKCS11_TRANSFORM(X, C_DecryptVerifyUpdate) \
  X(C_GenerateKey, \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount, \
     CK_OBJECT_HANDLE_PTR phKey), \
    (hSession, pMechanism, pTemplate, ulCount, phKey)) \
  X(C_GenerateKeyPair, \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_ATTRIBUTE_PTR pPublicKeyTemplate, \
     CK_ULONG ulPublicKeyAttributeCount, CK_ATTRIBUTE_PTR pPrivateKeyTemplate, CK_ULONG ulPrivateKeyAttributeCount, \
     CK_OBJECT_HANDLE_PTR phPublicKey, CK_OBJECT_HANDLE_PTR phPrivateKey), \
    (hSession, pMechanism, pPublicKeyTemplate, ulPublicKeyAttributeCount, pPrivateKeyTemplate, \
     ulPrivateKeyAttributeCount, phPublicKey, phPrivateKey)) \
  X(C_WrapKey, \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hWrappingKey, CK_OBJECT_HANDLE hKey, \
     CK_BYTE_PTR pWrappedKey, CK_ULONG_PTR pulWrappedKeyLen), \
    (hSession, pMechanism, hWrappingKey, hKey, pWrappedKey, pulWrappedKeyLen)) \
  X(C_UnwrapKey, \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hUnwrappingKey, \
     CK_BYTE_PTR pWrappedKey, CK_ULONG ulWrappedKeyLen, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulAttributeCount, \
     CK_OBJECT_HANDLE_PTR phKey), \
    (hSession, pMechanism, hUnwrappingKey, pWrappedKey, ulWrappedKeyLen, pTemplate, ulAttributeCount, phKey)) \
  X(C_DeriveKey, \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hBaseKey, CK_ATTRIBUTE_PTR pTemplate, \
     CK_ULONG ulAttributeCount, CK_OBJECT_HANDLE_PTR phKey), \
    (hSession, pMechanism, hBaseKey, pTemplate, ulAttributeCount, phKey)) \
  X(C_SeedRandom, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSeed, CK_ULONG ulSeedLen), (hSession, pSeed, ulSeedLen)) \
  X(C_GenerateRandom, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR RandomData, CK_ULONG ulRandomLen), \
    (hSession, RandomData, ulRandomLen)) \
  X(C_GetFunctionStatus, (CK_SESSION_HANDLE hSession), (hSession)) \
  X(C_CancelFunction, (CK_SESSION_HANDLE hSession), (hSession)) \
  X(C_WaitForSlotEvent, (CK_FLAGS flags, CK_SLOT_ID_PTR pSlot, CK_VOID_PTR pReserved), (flags, pSlot, pReserved))

// The shapes that many cryptographic functions share.
// An operation's start with a mechanism and a key.
#define ZT_PKCS11_KEY_OPERATION(X, name) \
  X(name, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey), \
    (hSession, pMechanism, hKey))
// One-shot and update calls: input bytes in, output bytes and their length out.
#define ZT_PKCS11_TRANSFORM(X, name) \
  X(name, \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pInput, CK_ULONG ulInputLen, CK_BYTE_PTR pOutput, \
     CK_ULONG_PTR pulOutputLen), \
    (hSession, pInput, ulInputLen, pOutput, pulOutputLen))
// Final calls: output bytes and their length out.
#define ZT_PKCS11_FINAL(X, name) \
  X(name, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pOutput, CK_ULONG_PTR pulOutputLen), \
    (hSession, pOutput, pulOutputLen))
// Calls that only take input.
#define ZT_PKCS11_INPUT(X, name) \
  X(name, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pInput, CK_ULONG ulInputLen), (hSession, pInput, ulInputLen))
// clang-format on
// NOLINTEND(cppcoreguidelines-macro-usage)

#endif /* ZT_PKCS11_FUNCTION_NAMES_H */
