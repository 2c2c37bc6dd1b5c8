// Certificate forms and fields through OpenSSL.
#include "certificate_text.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "base64_text.h"

namespace zt::tool {
namespace {

struct BioFree {
  void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
using BioPointer = std::unique_ptr<BIO, BioFree>;

std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

X509Pointer FromDer(std::string_view der) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  X509Pointer certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  // Trailing bytes after the certificate are refused, like the library does.
  if (certificate && cursor != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) return nullptr;
  return certificate;
}

// The base64 characters of a text with or without PEM armour; blanks and line ends dropped.
std::string Base64Body(std::string_view text) {
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  if (const auto begin = text.find(kBegin); begin != std::string_view::npos) {
    text.remove_prefix(begin + kBegin.size());
    text = text.substr(0, text.find(kEnd));
  }
  std::string body;
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') body += c;
  }
  return body;
}

std::string NameText(const X509_NAME* name) {
  BioPointer bio(BIO_new(BIO_s_mem()));
  if (!bio) return {};
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  return BioText(bio.get());
}

std::string TimeText(const ASN1_TIME* time) {
  std::tm parts{};
  if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return "?";
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

std::string SerialText(const ASN1_INTEGER* serial) {
  BIGNUM* number = ASN1_INTEGER_to_BN(serial, nullptr);
  if (number == nullptr) return "?";
  char* hex = BN_bn2hex(number);
  std::string text = hex != nullptr ? hex : "?";
  OPENSSL_free(hex);
  BN_free(number);
  return text;
}

struct AlgorithmName {
  std::string_view oid;
  std::string_view name;
};

constexpr std::array kAlgorithms = {
    // The names of --key-algorithm, so that every output spells an algorithm one way.
    AlgorithmName{"1.2.643.2.2.19", "gost2001"},
    AlgorithmName{"1.2.643.7.1.1.1.1", "gost2012-256"},
    AlgorithmName{"1.2.643.7.1.1.1.2", "gost2012-512"},
};

// The subjectPublicKey of a GOST key is a DER OCTET STRING around the key's bytes; any
// other key's bit string is taken as it is.
std::string KeyBytes(const ASN1_BIT_STRING* bits) {
  if (bits == nullptr) return {};
  std::string_view data(reinterpret_cast<const char*>(ASN1_STRING_get0_data(bits)),
                        static_cast<std::size_t>(ASN1_STRING_length(bits)));
  const auto* cursor = reinterpret_cast<const unsigned char*>(data.data());
  ASN1_OCTET_STRING* inner = d2i_ASN1_OCTET_STRING(nullptr, &cursor, static_cast<long>(data.size()));
  if (inner == nullptr) return std::string(data);
  std::string key(reinterpret_cast<const char*>(ASN1_STRING_get0_data(inner)),
                  static_cast<std::size_t>(ASN1_STRING_length(inner)));
  ASN1_OCTET_STRING_free(inner);
  return key;
}

}  // namespace

X509Pointer ParseCertificate(const std::string& bytes) {
  if (X509Pointer der = FromDer(bytes)) return der;
  const std::string decoded = DecodeBase64(Base64Body(bytes));
  return decoded.empty() ? nullptr : FromDer(decoded);
}

std::string PemText(X509* certificate) {
  BioPointer bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) return {};
  return BioText(bio.get());
}

std::string DerBytes(X509* certificate) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  if (length <= 0) return {};
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

std::string Iso8601(const std::string& shown) {
  // "YYYY-MM-DD hh:mm:ss UTC" -> "YYYY-MM-DDThh:mm:ssZ"
  if (shown.size() != 23 || shown.compare(19, 4, " UTC") != 0) return shown;
  return shown.substr(0, 10) + "T" + shown.substr(11, 8) + "Z";
}

CertificateSummary Summarise(X509* certificate) {
  CertificateSummary summary;
  summary.subject = NameText(X509_get_subject_name(certificate));
  summary.issuer = NameText(X509_get_issuer_name(certificate));
  summary.serial = SerialText(X509_get0_serialNumber(certificate));
  summary.notBefore = TimeText(X509_get0_notBefore(certificate));
  summary.notAfter = TimeText(X509_get0_notAfter(certificate));
  X509_PUBKEY* key = X509_get_X509_PUBKEY(certificate);
  ASN1_OBJECT* algorithm = nullptr;
  if (key != nullptr && X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, nullptr, key) == 1) {
    char oid[80];
    OBJ_obj2txt(oid, sizeof oid, algorithm, 1);
    summary.keyAlgorithm = oid;
    for (const auto& entry : kAlgorithms) {
      if (entry.oid == summary.keyAlgorithm) summary.keyAlgorithm = entry.name;
    }
  }
  summary.publicKey = KeyBytes(X509_get0_pubkey_bitstr(certificate));
  return summary;
}

}  // namespace zt::tool
