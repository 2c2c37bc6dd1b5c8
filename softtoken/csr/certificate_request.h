// PKCS#10 requests for the vendor function createCSR, built and signed with OpenSSL.
#pragma once

#include <p11-kit/pkcs11.h>

#include <string>
#include <utility>
#include <vector>

#include "crypto/gost_crypto.h"

namespace ztsoft::csr {

using TextPairs = std::vector<std::pair<std::string, std::string>>;

// subject: (dotted OID, UTF-8 value) in order; a value "NUMERICSTRING:<digits>" becomes a
// NumericString of the digits (INNLE, 1.2.643.100.4, is always one), countryName a
// PrintableString, emailAddress an IA5String, everything else a UTF8String. extensions: (name or dotted OID, value in
// OpenSSL's extension configuration notation). Signs with the algorithm of the key: GOST R 34.11-94 + GOST
// R 34.10-2001, or GOST R 34.11-2012 + 34.10-2012 of the key's size. Returns CKR_OK with the DER in *der, or
// CKR_ARGUMENTS_BAD / CKR_FUNCTION_FAILED with a clear reason in *reason; never throws.
CK_RV BuildCertificateRequest(crypto::GostKeyKind kind, const crypto::SecretBytes& privateKey,
                              crypto::ByteView publicKey, const TextPairs& subject, const TextPairs& extensions,
                              crypto::Bytes* der, std::string* reason);

}  // namespace ztsoft::csr
