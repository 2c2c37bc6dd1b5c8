// A PKCS#10 request assembled by the library with OpenSSL's X.509 request API from the
// same texts the module's createCSR takes: the subject pairs and the extension pairs,
// and the container's public key. The token signs the body; the signature completes it.
#pragma once

#include <openssl/x509.h>
#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "request/openssl_owner.h"
#include "request/request_public_key.h"

namespace zt {

class RequestBody {
 public:
  // subject: alternating dotted OIDs and UTF-8 values ("NUMERICSTRING:" values become a
  // NumericString, the country a PrintableString, the e-mail address an IA5String, the
  // rest UTF8String); extensions: alternating names and values in OpenSSL's extension
  // configuration notation. Texts OpenSSL cannot take fail with CKR_ARGUMENTS_BAD, as the
  // software token's createCSR refuses them.
  RequestBody(const CK_CHAR_PTR* subject, CK_ULONG subjectCount, const CK_CHAR_PTR* extensions, CK_ULONG extensionCount,
              const RequestPublicKey& key);

  // The DER of the CertificationRequestInfo: what the token signs.
  std::vector<uint8_t> ToBeSigned();
  // The DER of the whole request with the signature (already in the X.509 byte order).
  std::vector<uint8_t> Signed(std::span<const uint8_t> signature);

 private:
  OpenSslPtr<X509_REQ, X509_REQ_free> request_;
  const GostAlgorithm* algorithm_;
};

}  // namespace zt
