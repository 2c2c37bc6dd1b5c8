// Certificates in the forms people and OpenSSL use: whatever the library or a
// certification authority gives (DER, base64, PEM with or without line breaks) in, PEM
// with 64-character lines or DER out, and the fields `zt cert show` prints.
#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>

namespace zt::tool {

struct X509Free {
  void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};
using X509Pointer = std::unique_ptr<X509, X509Free>;

// Null when the bytes are no certificate in any of the forms above.
X509Pointer ParseCertificate(const std::string& bytes);

// "-----BEGIN CERTIFICATE-----\n", 64-character base64 lines, "-----END CERTIFICATE-----\n".
std::string PemText(X509* certificate);
std::string DerBytes(X509* certificate);

struct CertificateSummary {
  std::string subject;  // RFC 2253 order and escaping, UTF-8
  std::string issuer;
  std::string serial;     // upper-case hexadecimal
  std::string notBefore;  // "YYYY-MM-DD hh:mm:ss UTC"
  std::string notAfter;
  std::string keyAlgorithm;  // "gost2001", "gost2012-256", "gost2012-512" or the dotted OID
  std::string publicKey;     // the key's bytes, as the token keeps them in CKA_VALUE
};

CertificateSummary Summarise(X509* certificate);

// A time of the summary in ISO 8601 ("YYYY-MM-DDThh:mm:ssZ"), for JSON; anything else as it is.
std::string Iso8601(const std::string& shown);

}  // namespace zt::tool
