// Assembling the request body: the subject as one RDN per pair in the given order, the
// GOST subjectPublicKeyInfo set from the token's key without any key object of OpenSSL's
// (libcrypto alone knows no GOST keys), the extensionRequest attribute, then the
// signature algorithm and the token's signature.
#include "request/request_body.h"

#include <openssl/asn1.h>
#include <openssl/conf.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <cstring>

#include "request/request_fields.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"
#include "ztcore_subject_encoding.h"

namespace zt {
namespace {

constexpr char kBodyLabel[] = "RequestBody_CHAR**_ULONG_CHAR**_ULONG_RequestPublicKey_ZtException";
constexpr char kSignedLabel[] = "RequestBody::Signed_BYTE*_ZtException";

using NamePtr = OpenSslPtr<X509_NAME, X509_NAME_free>;
using NameEntryPtr = OpenSslPtr<X509_NAME_ENTRY, X509_NAME_ENTRY_free>;
using ObjectPtr = OpenSslPtr<ASN1_OBJECT, ASN1_OBJECT_free>;
using StringPtr = OpenSslPtr<ASN1_STRING, ASN1_STRING_free>;
using ConfPtr = OpenSslPtr<CONF, NCONF_free>;
using AlgorithmPtr = OpenSslPtr<X509_ALGOR, X509_ALGOR_free>;

struct ExtensionStackFree {
  void operator()(STACK_OF(X509_EXTENSION) * stack) const noexcept {
    sk_X509_EXTENSION_pop_free(stack, X509_EXTENSION_free);
  }
};
using ExtensionStack = std::unique_ptr<STACK_OF(X509_EXTENSION), ExtensionStackFree>;

// A failure of OpenSSL: its queue is emptied so that nothing of it outlives the export.
[[noreturn]] void Fail(uint32_t code, const char* label) {
  ERR_clear_error();
  ThrowFailure(code, label);
}

const char* Text(CK_CHAR_PTR text) { return reinterpret_cast<const char*>(text); }

NamePtr BuildSubjectName(const CK_CHAR_PTR* subject, CK_ULONG count) {
  NamePtr name(X509_NAME_new());
  if (!name) Fail(LIBR_MEMORY_ERROR, kBodyLabel);
  for (CK_ULONG i = 0; i + 1 < count; i += 2) {
    ObjectPtr object(OBJ_txt2obj(Text(subject[i]), 1));
    if (!object) Fail(CKR_ARGUMENTS_BAD, kBodyLabel);
    StringPtr value(subject::EncodeValue(Text(subject[i]), Text(subject[i + 1])));
    if (!value) Fail(CKR_ARGUMENTS_BAD, kBodyLabel);
    NameEntryPtr entry(X509_NAME_ENTRY_create_by_OBJ(nullptr, object.get(), ASN1_STRING_type(value.get()),
                                                     ASN1_STRING_get0_data(value.get()),
                                                     ASN1_STRING_length(value.get())));
    // loc -1 appends, set 0 opens a new RDN for the entry.
    if (!entry || X509_NAME_add_entry(name.get(), entry.get(), -1, 0) != 1) Fail(CKR_ARGUMENTS_BAD, kBodyLabel);
  }
  return name;
}

// Some notations (certificatePolicies) need a configuration database: an empty one.
ExtensionStack BuildExtensions(const CK_CHAR_PTR* extensions, CK_ULONG count, X509_REQ* request) {
  ExtensionStack stack(sk_X509_EXTENSION_new_null());
  ConfPtr emptyConfiguration(NCONF_new(nullptr));
  if (!stack || !emptyConfiguration) Fail(LIBR_MEMORY_ERROR, kBodyLabel);
  X509V3_CTX context;
  X509V3_set_ctx(&context, nullptr, nullptr, request, nullptr, 0);
  X509V3_set_nconf(&context, emptyConfiguration.get());
  for (CK_ULONG i = 0; i + 1 < count; i += 2) {
    X509_EXTENSION* extension =
        X509V3_EXT_nconf(emptyConfiguration.get(), &context, Text(extensions[i]), Text(extensions[i + 1]));
    if (extension == nullptr) Fail(CKR_ARGUMENTS_BAD, kBodyLabel);
    if (sk_X509_EXTENSION_push(stack.get(), extension) <= 0) {
      X509_EXTENSION_free(extension);
      Fail(LIBR_MEMORY_ERROR, kBodyLabel);
    }
  }
  return stack;
}

// subjectPublicKeyInfo: the algorithm with its parameters, and the BIT STRING holding the
// OCTET STRING of the point.
void SetPublicKey(X509_REQ* request, const RequestPublicKey& key) {
  std::vector<uint8_t> parameters = PublicKeyParameters(key);
  StringPtr parameterString(ASN1_STRING_new());
  ObjectPtr algorithm(OBJ_txt2obj(key.algorithm->publicKeyOid, 1));
  const std::size_t headSize = key.value.size() < 0x80 ? 2 : 3;
  auto* encoded = static_cast<unsigned char*>(OPENSSL_malloc(headSize + key.value.size()));
  if (!parameterString || !algorithm || encoded == nullptr ||
      ASN1_STRING_set(parameterString.get(), parameters.data(), static_cast<int>(parameters.size())) != 1) {
    OPENSSL_free(encoded);
    Fail(LIBR_MEMORY_ERROR, kBodyLabel);
  }
  encoded[0] = V_ASN1_OCTET_STRING;
  if (headSize == 3) encoded[1] = 0x81;
  encoded[headSize - 1] = static_cast<unsigned char>(key.value.size());
  std::memcpy(encoded + headSize, key.value.data(), key.value.size());
  // On success the public key owns the OID, the parameters and the encoding.
  if (X509_PUBKEY_set0_param(X509_REQ_get_X509_PUBKEY(request), algorithm.get(), V_ASN1_SEQUENCE, parameterString.get(),
                             encoded, static_cast<int>(headSize + key.value.size())) != 1) {
    OPENSSL_free(encoded);
    Fail(LIBR_REQUEST_FAILED, kBodyLabel);
  }
  static_cast<void>(algorithm.release());
  static_cast<void>(parameterString.release());
}

std::vector<uint8_t> Encoded(int length, const char* label) {
  if (length <= 0) Fail(LIBR_REQUEST_FAILED, label);
  return std::vector<uint8_t>(static_cast<std::size_t>(length));
}

}  // namespace

RequestBody::RequestBody(const CK_CHAR_PTR* subject, CK_ULONG subjectCount, const CK_CHAR_PTR* extensions,
                         CK_ULONG extensionCount, const RequestPublicKey& key)
    : request_(X509_REQ_new()), algorithm_(key.algorithm) {
  if (!request_) Fail(LIBR_MEMORY_ERROR, kBodyLabel);
  if (X509_REQ_set_version(request_.get(), 0) != 1) Fail(LIBR_REQUEST_FAILED, kBodyLabel);
  SetPublicKey(request_.get(), key);
  NamePtr name = BuildSubjectName(subject, subjectCount);
  if (X509_REQ_set_subject_name(request_.get(), name.get()) != 1) Fail(LIBR_REQUEST_FAILED, kBodyLabel);
  ExtensionStack requested = BuildExtensions(extensions, extensionCount, request_.get());
  if (sk_X509_EXTENSION_num(requested.get()) > 0 && X509_REQ_add_extensions(request_.get(), requested.get()) != 1) {
    Fail(LIBR_REQUEST_FAILED, kBodyLabel);
  }
}

std::vector<uint8_t> RequestBody::ToBeSigned() {
  std::vector<uint8_t> der = Encoded(i2d_re_X509_REQ_tbs(request_.get(), nullptr), kSignedLabel);
  unsigned char* out = der.data();
  if (i2d_re_X509_REQ_tbs(request_.get(), &out) != static_cast<int>(der.size()))
    Fail(LIBR_REQUEST_FAILED, kSignedLabel);
  return der;
}

std::vector<uint8_t> RequestBody::Signed(std::span<const uint8_t> signature) {
  // The GOST profile gives the signature algorithm a NULL parameter.
  AlgorithmPtr algorithm(X509_ALGOR_new());
  ObjectPtr oid(OBJ_txt2obj(algorithm_->signatureOid, 1));
  if (!algorithm || !oid || X509_ALGOR_set0(algorithm.get(), oid.get(), V_ASN1_NULL, nullptr) != 1) {
    Fail(LIBR_MEMORY_ERROR, kSignedLabel);
  }
  static_cast<void>(oid.release());
  if (X509_REQ_set1_signature_algo(request_.get(), algorithm.get()) != 1) Fail(LIBR_MEMORY_ERROR, kSignedLabel);
  ASN1_BIT_STRING* bits = ASN1_BIT_STRING_new();
  if (bits == nullptr ||
      ASN1_BIT_STRING_set(bits, const_cast<uint8_t*>(signature.data()), static_cast<int>(signature.size())) != 1) {
    ASN1_BIT_STRING_free(bits);
    Fail(LIBR_MEMORY_ERROR, kSignedLabel);
  }
  // Every bit is used: trailing zero bits of the signature are not trimmed away.
  bits->flags &= ~(ASN1_STRING_FLAG_BITS_LEFT | 0x07);
  bits->flags |= ASN1_STRING_FLAG_BITS_LEFT;
  X509_REQ_set0_signature(request_.get(), bits);
  std::vector<uint8_t> der = Encoded(i2d_X509_REQ(request_.get(), nullptr), kSignedLabel);
  unsigned char* out = der.data();
  if (i2d_X509_REQ(request_.get(), &out) != static_cast<int>(der.size())) Fail(LIBR_REQUEST_FAILED, kSignedLabel);
  return der;
}

}  // namespace zt
