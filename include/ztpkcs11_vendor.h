/*
 * The vendor functions a PKCS#11 module may carry beside its entry points: the interface
 * between libztcore and such a module. libztcore binds them by name ("createCSR",
 * "freeBuffer") and works without them; the ztpkcs11 software token has both.
 */
#ifndef ZTPKCS11_VENDOR_H
#define ZTPKCS11_VENDOR_H

#include <p11-kit/pkcs11.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Builds and signs a PKCS#10 request for the key pair whose public key is publicKey
 * (the private key is the one with the same CKA_ID); the user must be logged in.
 * subject: subjectCount texts alternating a dotted OID and its UTF-8 value (a value
 * "NUMERICSTRING:<digits>" becomes a NumericString). extensions: extensionCount
 * texts alternating an extension name and its value in OpenSSL's extension
 * configuration notation. The three reserved arguments must be zero.
 * On CKR_OK *request holds the DER request (*requestLength bytes); release it with freeBuffer.
 */
/* NOLINTNEXTLINE(modernize-use-using): a C header, C has no using */
typedef CK_RV (*ZtCreateCsrFunction)(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE publicKey, CK_CHAR_PTR* subject,
                                     CK_ULONG subjectCount, CK_BYTE_PTR* request, CK_ULONG_PTR requestLength,
                                     CK_ULONG reserved1, CK_ULONG reserved2, CK_ULONG reserved3,
                                     CK_CHAR_PTR* extensions, CK_ULONG extensionCount);

/* Releases a buffer returned by createCSR; null is ignored. */
/* NOLINTNEXTLINE(modernize-use-using): a C header, C has no using */
typedef CK_RV (*ZtFreeBufferFunction)(CK_BYTE_PTR buffer);

#ifdef __cplusplus
}
#endif

#endif /* ZTPKCS11_VENDOR_H */
