// The key match check on the token: the container's objects are looked up in the
// order that gives the most telling reason first, then the certificate's key algorithm
// and bytes are compared with the container's public key (its CKA_VALUE raw or wrapped).
#include "api/container_key_match.h"

#include "api/errors/error_codes.h"
#include "convert/certificate_key.h"
#include "request/request_public_key.h"
#include "runtime/allocation_registry.h"

namespace zt {
namespace {

uint32_t CodeOf(CertificateKeyMatch match) {
  switch (match) {
    case CertificateKeyMatch::kMatch:
      return 0;
    case CertificateKeyMatch::kNotACertificate:
      return LIBR_LIBRARY_ERROR;
    case CertificateKeyMatch::kMismatch:
      break;
  }
  return LIBR_CERT_MISMATCH;
}

}  // namespace

uint32_t CheckKeyMatch(ZtSession& session, const char* containerName, const uint8_t* certificate, uint32_t length) {
  if (session.FindContainerObject(CKO_PRIVATE_KEY, containerName) == 0) return LIBR_CONTAINER_NOT_FOUND;
  // A container holds at most one certificate; an installed one is never replaced.
  if (session.FindContainerObject(CKO_CERTIFICATE, containerName) != 0) return LIBR_CERT_EXISTS;
  CK_ULONG keyLength = 0;
  TrackedArray<uint8_t> keyValue(session.GetPublicKey(containerName, keyLength));
  if (keyValue == nullptr) return LIBR_CONTAINER_NOT_FOUND;
  // The key's algorithm (CKA_KEY_TYPE, CKA_GOSTR3411_PARAMS) names the one public-key
  // algorithm its certificate may carry; its value comes raw whatever the module returns.
  const CK_OBJECT_HANDLE publicKey = session.FindContainerObject(CKO_PUBLIC_KEY, containerName);
  if (publicKey == CK_INVALID_HANDLE) return LIBR_CONTAINER_NOT_FOUND;
  const RequestPublicKey key = ReadRequestPublicKey(session, publicKey);
  return CodeOf(
      MatchCertificateKey(certificate, length, key.value.data(), key.value.size(), key.algorithm->publicKeyOid));
}

}  // namespace zt
