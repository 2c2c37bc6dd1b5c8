// Token-independent half of installing a certificate: turning a certificate
// file's bytes into DER, and deciding whether a DER X.509 certificate carries a
// given GOST public key value. The token half (the container must have a
// private key, no certificate yet, and its public key value) is in
// api/container_key_match.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/allocation_registry.h"

namespace zt {

enum class CertificateKeyMatch {
  kMatch,            // the key's algorithm, and a subjectPublicKey holding exactly the key value
  kNotACertificate,  // the bytes are not one DER X.509 certificate
  kMismatch,         // a certificate, but for another key (another algorithm, value or length)
};

// Decodes the DER certificate and compares its public key with the container's: the
// subjectPublicKeyInfo algorithm must be algorithmOid (dotted), and the subjectPublicKey
// BIT STRING must hold one DER OCTET STRING (its length in any form) of 64 or 128 bytes
// that equal the raw key value. Bytes after the certificate make it not a certificate.
CertificateKeyMatch MatchCertificateKey(const uint8_t* certificate, std::size_t certificateLength,
                                        const uint8_t* keyValue, std::size_t keyLength, const char* algorithmOid);

// The certificate bytes of a file's content: the decoded bytes when the content
// is base64 (plain, or inside PEM armour with any label), else the content
// unchanged. Takes over the file's block; the result's block is the caller's.
struct CertificateBytes {
  TrackedArray<uint8_t> data;
  uint32_t size = 0;
};
CertificateBytes CertificateBytesOfFile(TrackedArray<uint8_t> fileContent, uint32_t fileSize);

}  // namespace zt
