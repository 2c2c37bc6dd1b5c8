// The container operations on a token's session. A container is the objects that share its
// name as CKA_ID: a GOST key pair and at most one certificate. Names and IDs are
// zero-terminated UTF-8; every operation needs the user logged in (CKR_USER_TYPE_INVALID
// otherwise). Their failure labels still name them as the session's operations they were.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

#include "runtime/allocation_registry.h"
#include "token/zt_session.h"

namespace zt {

// A new key pair of the key algorithm in force, with the templates ZTCORE_TEMPLATES
// chooses (a template refusal retried once with the standard set); both handles are
// written, CK_INVALID_HANDLE where none was made.
void GenerateKeys(ZtSession& session, const char* privateKeyId, const char* publicKeyId, const char* privateKeyLabel,
                  const char* publicKeyLabel, CK_OBJECT_HANDLE* publicKey, CK_OBJECT_HANDLE* privateKey);
// The container's one object of the class; CK_INVALID_HANDLE when there is none, and
// LIBR_TOKEN_CONTENT_INVALID when there are several.
CK_OBJECT_HANDLE FindContainerObject(ZtSession& session, CK_OBJECT_CLASS objectClass, const char* containerName);
// CKA_VALUE of the container's public key / certificate, in a tracked block.
TrackedArray<uint8_t> GetPublicKey(ZtSession& session, const char* containerName, CK_ULONG& length);
TrackedArray<uint8_t> GetCertificate(ZtSession& session, const char* containerName, CK_ULONG& length);
// The certificate's DER as the container's certificate object, labelled unless the label is null.
CK_OBJECT_HANDLE ImportCertificate(ZtSession& session, const char* containerName, const char* label,
                                   const uint8_t* certificate, CK_ULONG length);

}  // namespace zt
