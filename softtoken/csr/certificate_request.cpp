// BuildCertificateRequest: assembles the PKCS#10 request (version 1, subject, GOST public
// key, extensionRequest), signs it with the key's algorithm and its digest, checks the
// signature against the public key it carries, and returns the DER. Every failure becomes a
// return value with a reason; nothing escapes as an exception.
#include "csr/certificate_request.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <new>

#include "crypto/gost_signing_key.h"
#include "crypto/openssl_errors.h"
#include "crypto/openssl_handles.h"
#include "csr/request_extensions.h"
#include "csr/request_input_error.h"
#include "csr/subject_name.h"

namespace ztsoft::csr {
namespace {

// Anything OpenSSL reports at this point is not the caller's fault.
[[noreturn]] void FailInOpenSsl(const std::string& what) {
  throw crypto::CryptoError(what + ": " + crypto::TakeOpenSslErrors());
}

crypto::Bytes BuildAndSign(crypto::GostKeyKind kind, const crypto::SecretBytes& privateKey, crypto::ByteView publicKey,
                           const TextPairs& subject, const TextPairs& extensions) {
  crypto::PkeyPtr key;
  try {
    key = crypto::MakeGostKeyPair(kind, privateKey, publicKey);
  } catch (const crypto::InvalidKeyError& invalid) {
    throw RequestInputError(invalid.what());
  }
  crypto::X509ReqPtr request(X509_REQ_new());
  if (!request) throw std::bad_alloc();
  if (X509_REQ_set_version(request.get(), 0) != 1 || X509_REQ_set_pubkey(request.get(), key.get()) != 1) {
    FailInOpenSsl("the request cannot take the public key");
  }
  crypto::X509NamePtr name = BuildSubjectName(subject);
  if (X509_REQ_set_subject_name(request.get(), name.get()) != 1) FailInOpenSsl("the request cannot take the subject");
  ExtensionStack requested = BuildExtensions(extensions, request.get());
  if (sk_X509_EXTENSION_num(requested.get()) > 0 && X509_REQ_add_extensions(request.get(), requested.get()) != 1) {
    FailInOpenSsl("the request cannot take the extensions");
  }
  const EVP_MD* digest = crypto::GostDigestMethod(crypto::DigestOf(kind.algorithm));
  if (X509_REQ_sign(request.get(), key.get(), digest) <= 0) FailInOpenSsl("signing the request failed");
  // The signature is checked with the public key in the request: a private key that is
  // not the public key's partner shows up here, not at the certification authority.
  if (X509_REQ_verify(request.get(), key.get()) != 1) {
    crypto::TakeOpenSslErrors();
    throw RequestInputError("the private key does not belong to the public key");
  }
  const int length = i2d_X509_REQ(request.get(), nullptr);
  if (length <= 0) FailInOpenSsl("the request cannot be encoded");
  crypto::Bytes der(static_cast<std::size_t>(length));
  unsigned char* out = der.data();
  if (i2d_X509_REQ(request.get(), &out) != length) FailInOpenSsl("the request cannot be encoded");
  return der;
}

}  // namespace

CK_RV BuildCertificateRequest(crypto::GostKeyKind kind, const crypto::SecretBytes& privateKey,
                              crypto::ByteView publicKey, const TextPairs& subject, const TextPairs& extensions,
                              crypto::Bytes* der, std::string* reason) {
  std::string why;
  CK_RV rv = CKR_OK;
  try {
    ERR_clear_error();
    if (der == nullptr) throw RequestInputError("no place for the request");
    der->clear();
    *der = BuildAndSign(kind, privateKey, publicKey, subject, extensions);
  } catch (const RequestInputError& bad) {
    rv = CKR_ARGUMENTS_BAD;
    why = bad.what();
  } catch (const std::bad_alloc&) {
    rv = CKR_HOST_MEMORY;
    why = "out of memory";
  } catch (const std::exception& failure) {
    rv = CKR_FUNCTION_FAILED;
    why = failure.what();
  } catch (...) {
    rv = CKR_FUNCTION_FAILED;
    why = "unexpected failure";
  }
  ERR_clear_error();
  if (rv != CKR_OK && der != nullptr) der->clear();
  if (reason != nullptr) {
    try {
      // Reasons quote the caller's texts; a huge text is not repeated in full.
      constexpr std::size_t kMaxReasonSize = 1024;
      if (why.size() > kMaxReasonSize) why.replace(kMaxReasonSize - 3, std::string::npos, "...");
      *reason = std::move(why);
    } catch (...) {
    }
  }
  return rv;
}

}  // namespace ztsoft::csr
