// Reading a certificate's names and serial number with OpenSSL's X.509 parser.
#include "convert/certificate_names.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

namespace zt {
namespace {

struct X509Releaser {
  void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};

// The DER of one part through its i2d function; nothing when it cannot be encoded.
template <typename Part>
std::optional<std::vector<uint8_t>> Encoded(const Part* part, int (*encode)(const Part*, unsigned char**)) {
  const int length = part != nullptr ? encode(part, nullptr) : -1;
  if (length <= 0) return std::nullopt;
  std::vector<uint8_t> der(static_cast<std::size_t>(length));
  unsigned char* out = der.data();
  if (encode(part, &out) != length) return std::nullopt;
  return der;
}

}  // namespace

std::optional<CertificateNames> ReadCertificateNames(const uint8_t* certificate, std::size_t length) {
  if (certificate == nullptr || length == 0 || length > static_cast<std::size_t>(LONG_MAX)) return std::nullopt;
  const unsigned char* cursor = certificate;
  std::unique_ptr<X509, X509Releaser> decoded(d2i_X509(nullptr, &cursor, static_cast<long>(length)));
  if (decoded == nullptr || cursor != certificate + length) {
    ERR_clear_error();
    return std::nullopt;
  }
  auto subject = Encoded<X509_NAME>(X509_get_subject_name(decoded.get()), i2d_X509_NAME);
  auto issuer = Encoded<X509_NAME>(X509_get_issuer_name(decoded.get()), i2d_X509_NAME);
  auto serial = Encoded<ASN1_INTEGER>(X509_get0_serialNumber(decoded.get()), i2d_ASN1_INTEGER);
  if (!subject || !issuer || !serial) {
    ERR_clear_error();
    return std::nullopt;
  }
  return CertificateNames{std::move(*subject), std::move(*issuer), std::move(*serial)};
}

}  // namespace zt
