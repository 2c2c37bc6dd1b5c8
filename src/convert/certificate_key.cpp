// Certificate decoding for the key match check, with OpenSSL's X.509 parser. Only the
// public key's algorithm OID and the subjectPublicKey bytes are used: the algorithm's
// parameters, the validity, the issuer and the signature are not examined, so no GOST
// support is needed here.
#include "convert/certificate_key.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "convert/conversions.h"

namespace zt {
namespace {

constexpr uint8_t kOctetStringTag = 0x04;
// The sizes of a GOST public key: 2001 and 2012-256, 2012-512.
constexpr std::size_t kKeySize256 = 64;
constexpr std::size_t kKeySize512 = 128;
// OBJ_obj2txt's room for a dotted OID; longer ones are no GOST algorithm.
constexpr int kMaxOidText = 80;

struct X509Releaser {
  void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};
using X509Owner = std::unique_ptr<X509, X509Releaser>;

// One whole certificate, nothing before or after it; null otherwise.
X509Owner DecodeWholeCertificate(const uint8_t* der, std::size_t length) {
  if (der == nullptr || length == 0 || length > static_cast<std::size_t>(LONG_MAX)) return nullptr;
  const unsigned char* cursor = der;
  X509Owner certificate(d2i_X509(nullptr, &cursor, static_cast<long>(length)));
  if (certificate == nullptr || cursor != der + length) {
    ERR_clear_error();  // the reasons are not reported; do not leave them queued
    return nullptr;
  }
  return certificate;
}

struct Span {
  const uint8_t* data = nullptr;
  std::size_t size = 0;
};

// The content of the one DER OCTET STRING that fills the bytes exactly; the length may come
// in short or long form (up to four length bytes). Null data when the bytes are not that.
Span OctetStringContent(const uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr || size < 2 || bytes[0] != kOctetStringTag) return {};
  std::size_t headerSize = 2;
  std::size_t length = bytes[1];
  if ((length & 0x80) != 0) {
    const std::size_t lengthBytes = length & 0x7F;
    if (lengthBytes == 0 || lengthBytes > 4 || size < 2 + lengthBytes) return {};
    length = 0;
    for (std::size_t i = 0; i < lengthBytes; ++i) length = (length << 8) | bytes[2 + i];
    headerSize += lengthBytes;
  }
  if (size - headerSize != length) return {};
  return {bytes + headerSize, length};
}

bool NamesAlgorithm(const X509* certificate, const char* algorithmOid) {
  ASN1_OBJECT* algorithm = nullptr;  // owned by the certificate
  X509_PUBKEY* publicKey = X509_get_X509_PUBKEY(certificate);
  if (algorithmOid == nullptr || publicKey == nullptr ||
      X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, nullptr, publicKey) != 1 || algorithm == nullptr) {
    return false;
  }
  char dotted[kMaxOidText] = {};
  const int length = OBJ_obj2txt(dotted, sizeof dotted, algorithm, 1);
  return length > 0 && length < kMaxOidText && std::strcmp(dotted, algorithmOid) == 0;
}

}  // namespace

CertificateKeyMatch MatchCertificateKey(const uint8_t* certificate, std::size_t certificateLength,
                                        const uint8_t* keyValue, std::size_t keyLength, const char* algorithmOid) {
  X509Owner decoded = DecodeWholeCertificate(certificate, certificateLength);
  if (decoded == nullptr) return CertificateKeyMatch::kNotACertificate;
  const ASN1_BIT_STRING* subjectPublicKey = X509_get0_pubkey_bitstr(decoded.get());
  if (subjectPublicKey == nullptr) return CertificateKeyMatch::kNotACertificate;
  // A certificate of another algorithm is for another key, whatever bytes it carries.
  if (!NamesAlgorithm(decoded.get(), algorithmOid)) return CertificateKeyMatch::kMismatch;
  const int contentLength = ASN1_STRING_length(subjectPublicKey);
  if (contentLength <= 0) return CertificateKeyMatch::kMismatch;
  const Span key = OctetStringContent(ASN1_STRING_get0_data(subjectPublicKey), static_cast<std::size_t>(contentLength));
  if (key.data == nullptr || (key.size != kKeySize256 && key.size != kKeySize512)) {
    return CertificateKeyMatch::kMismatch;
  }
  if (keyValue == nullptr || keyLength != key.size) return CertificateKeyMatch::kMismatch;
  return std::memcmp(key.data, keyValue, keyLength) == 0 ? CertificateKeyMatch::kMatch : CertificateKeyMatch::kMismatch;
}

CertificateBytes CertificateBytesOfFile(TrackedArray<uint8_t> fileContent, uint32_t fileSize) {
  // A length of 0 would make the decoder look for a terminator the file does not have.
  if (fileContent == nullptr || fileSize == 0) return {std::move(fileContent), fileSize};
  uint32_t decodedLength = 0;
  TrackedArray<uint8_t> decoded(ConvertFromBase64(fileContent.get(), fileSize, &decodedLength));
  if (decoded == nullptr) return {std::move(fileContent), fileSize};
  fileContent.reset();
  return {std::move(decoded), decodedLength};
}

}  // namespace zt
