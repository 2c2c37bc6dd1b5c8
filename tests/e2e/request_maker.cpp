// Requests through OpenSSL's library and the GOST engine, as another program would make them.

// The engine interface is deprecated in OpenSSL 3, but the GOST keys are only there.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "request_maker.h"

#include <openssl/conf.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <memory>

namespace zt::test {
namespace {

// Builds a PKCS #10 certificate request with OpenSSL, signs it with a freshly generated GOST key
// and returns its DER bytes. MakeRequestDer drives the work: it gets the shared engine, picks key
// and digest from the algorithm table, then fills in key, subject and extensions before signing,
// since the signature covers them. Failures go through Fail, which stores the reason and yields an
// empty string. OpenSSL objects are mostly held in Owned pointers, so an early return frees them.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* object) const noexcept { Free(object); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

// Loaded once, on the first call; the result is kept for the process, so a failed load is not
// tried again and later calls return null too.
ENGINE* GostEngine() {
  static ENGINE* const engine = [] {
    OPENSSL_init_crypto(OPENSSL_INIT_ENGINE_DYNAMIC, nullptr);
    ENGINE* found = ENGINE_by_id("gost");
    if (found == nullptr) return static_cast<ENGINE*>(nullptr);
    const bool initialised = ENGINE_init(found) == 1;
    // ENGINE_by_id gave a structural reference and ENGINE_init a functional one. Dropping the
    // first leaves the second, which keeps the returned pointer valid.
    ENGINE_free(found);
    if (!initialised) return static_cast<ENGINE*>(nullptr);
    // Registration lets EVP calls that name no engine find the GOST methods, as
    // EVP_PKEY_CTX_new_id does below with a null engine.
    ENGINE_register_pkey_asn1_meths(found);
    ENGINE_register_pkey_meths(found);
    ENGINE_register_digests(found);
    return found;
  }();
  return engine;
}

struct Algorithm {
  const char* name;
  int keyNid;
  int digestNid;
};
// Each row pairs a key type with the digest it signs with; gost2012_512, for instance, takes the
// 512-bit digest.
constexpr Algorithm kAlgorithms[] = {
    {"gost2001", NID_id_GostR3410_2001, NID_id_GostR3411_94},
    {"gost2012_256", NID_id_GostR3410_2012_256, NID_id_GostR3411_2012_256},
    {"gost2012_512", NID_id_GostR3410_2012_512, NID_id_GostR3411_2012_512},
};

// Returns an empty string so that callers can fail in one statement. Clearing OpenSSL's error
// queue keeps this failure from showing up in a later call.
std::string Fail(std::string* error, const std::string& what) {
  if (error != nullptr) *error = what;
  ERR_clear_error();
  return {};
}

// Adds the extensions, each made from its OpenSSL configuration text; false (the reason in
// *error) when one cannot be made or the request does not take them.
bool AddExtensions(X509_REQ* request, const std::vector<std::pair<std::string, std::string>>& extensions,
                   std::string* error) {
  Owned<CONF, NCONF_free> configuration(NCONF_new(nullptr));
  X509V3_CTX extensionContext;
  // The request is passed as the source of subject data, so extensions derived from its key need
  // the public key to be set already.
  X509V3_set_ctx(&extensionContext, nullptr, nullptr, request, nullptr, 0);
  X509V3_set_nconf(&extensionContext, configuration.get());
  STACK_OF(X509_EXTENSION)* stack = sk_X509_EXTENSION_new_null();
  for (const auto& [extensionName, value] : extensions) {
    X509_EXTENSION* extension =
        X509V3_EXT_nconf(configuration.get(), &extensionContext, extensionName.c_str(), value.c_str());
    if (extension == nullptr || sk_X509_EXTENSION_push(stack, extension) <= 0) {
      // Reached with a null extension, which the free function accepts, or with one the stack did
      // not take and so does not own.
      X509_EXTENSION_free(extension);
      sk_X509_EXTENSION_pop_free(stack, X509_EXTENSION_free);
      Fail(error, "the extension " + extensionName + " cannot be made");
      return false;
    }
  }
  const int added = X509_REQ_add_extensions(request, stack);
  // The request holds its own encoding of the extensions, so the stack is freed whether or not
  // they were added.
  sk_X509_EXTENSION_pop_free(stack, X509_EXTENSION_free);
  if (added != 1) {
    Fail(error, "the request cannot take the extensions");
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> QualifiedExtensions() {
  return {{"certificatePolicies", "1.2.643.100.113.1"},
          {"1.2.643.100.111", "ASN1:UTF8String:СКЗИ \"test\""},
          {"extendedKeyUsage", "1.3.6.1.5.5.7.3.2,1.3.6.1.5.5.7.3.4,1.2.643.5.1.28.2"},
          {"keyUsage", "digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment"}};
}

std::string MakeRequestDer(const MadeRequest& made, std::string* error) {
  ENGINE* engine = GostEngine();
  if (engine == nullptr) return Fail(error, "the GOST engine cannot be loaded");
  const Algorithm* algorithm = nullptr;
  for (const Algorithm& candidate : kAlgorithms) {
    if (made.keyAlgorithm == candidate.name) algorithm = &candidate;
  }
  if (algorithm == nullptr) return Fail(error, "unknown key algorithm " + made.keyAlgorithm);
  Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> context(EVP_PKEY_CTX_new_id(algorithm->keyNid, nullptr));
  EVP_PKEY* rawKey = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_ctrl_str(context.get(), "paramset", "A") <= 0 || EVP_PKEY_keygen(context.get(), &rawKey) <= 0) {
    return Fail(error, "the key pair cannot be made");
  }
  Owned<EVP_PKEY, EVP_PKEY_free> key(rawKey);
  Owned<X509_REQ, X509_REQ_free> request(X509_REQ_new());
  if (!request || X509_REQ_set_version(request.get(), 0) != 1 || X509_REQ_set_pubkey(request.get(), key.get()) != 1) {
    return Fail(error, "the request cannot take the key");
  }
  X509_NAME* name = X509_REQ_get_subject_name(request.get());
  for (const SubjectEntry& entry : made.subject) {
    // The 1 accepts dotted numbers alone, so a name such as "CN" is refused.
    Owned<ASN1_OBJECT, ASN1_OBJECT_free> object(OBJ_txt2obj(entry.oid.c_str(), 1));
    // Position -1 appends and set 0 starts a new RDN, so the subject keeps the order of
    // made.subject, repeated attributes included.
    if (!object || X509_NAME_add_entry_by_OBJ(name, object.get(), entry.stringType,
                                              reinterpret_cast<const unsigned char*>(entry.value.data()),
                                              static_cast<int>(entry.value.size()), -1, 0) != 1) {
      return Fail(error, "the subject cannot take " + entry.oid);
    }
  }
  // AddExtensions has already stored the reason. An empty list skips the call, leaving the request
  // without an extension attribute.
  if (!made.extensions.empty() && !AddExtensions(request.get(), made.extensions, error)) return "";
  const EVP_MD* digest = ENGINE_get_digest(engine, algorithm->digestNid);
  if (digest == nullptr || X509_REQ_sign(request.get(), key.get(), digest) <= 0) {
    return Fail(error, "the request cannot be signed");
  }
  unsigned char* der = nullptr;
  // With a null der, OpenSSL allocates the buffer itself, so it must be released with
  // OPENSSL_free.
  const int length = i2d_X509_REQ(request.get(), &der);
  if (length <= 0) return Fail(error, "the request cannot be encoded");
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  // The signature's BIT STRING ends the encoding: its last byte belongs to s or r.
  if (made.spoilSignature) bytes.back() = static_cast<char>(bytes.back() ^ 0x01);
  return bytes;
}

}  // namespace zt::test
