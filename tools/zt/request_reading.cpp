// Requests and names through OpenSSL. The GOST engine is loaded once, for the key types
// and digests that the signature check of a 2001 or 2012 request needs.

// The engine interface is deprecated in OpenSSL 3, but the GOST keys are only there.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "request_reading.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string_view>

#include "base64_text.h"
#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

template <typename T, void (*Free)(T*)>
struct OpenSslFree {
  void operator()(T* object) const noexcept { Free(object); }
};
template <typename T, void (*Free)(T*)>
using OpenSslPointer = std::unique_ptr<T, OpenSslFree<T, Free>>;

using RequestPointer = OpenSslPointer<X509_REQ, X509_REQ_free>;
using BioPointer = OpenSslPointer<BIO, BIO_free_all>;

struct ExtensionsFree {
  void operator()(STACK_OF(X509_EXTENSION) * stack) const noexcept {
    sk_X509_EXTENSION_pop_free(stack, X509_EXTENSION_free);
  }
};
struct TypesFree {
  void operator()(STACK_OF(ASN1_TYPE) * stack) const noexcept { sk_ASN1_TYPE_pop_free(stack, ASN1_TYPE_free); }
};

// The engine stays loaded for the life of the process; its failure is kept and reported
// at every use.
const std::string& EngineFailure() {
  static const std::string failure = [] {
    OPENSSL_init_crypto(OPENSSL_INIT_ENGINE_DYNAMIC, nullptr);
    ENGINE* engine = ENGINE_by_id("gost");
    if (engine == nullptr) {
      ERR_clear_error();
      return std::string(Tr("OpenSSL's GOST engine \"gost\" cannot be loaded"));
    }
    const bool initialised = ENGINE_init(engine) == 1;
    ENGINE_free(engine);  // the functional reference of ENGINE_init keeps it
    if (!initialised) {
      ERR_clear_error();
      return std::string(Tr("OpenSSL's GOST engine cannot be initialised"));
    }
    ENGINE_register_pkey_asn1_meths(engine);
    ENGINE_register_pkey_meths(engine);
    ENGINE_register_digests(engine);
    ERR_clear_error();
    return std::string();
  }();
  return failure;
}

std::string ObjectText(const ASN1_OBJECT* object) {
  char text[128];
  const int length = OBJ_obj2txt(text, sizeof text, object, 1);
  return length > 0 && static_cast<std::size_t>(length) < sizeof text ? std::string(text) : std::string("?");
}

// The base64 characters of a text, without PEM armour lines and blanks.
std::string Base64Body(std::string_view text) {
  std::string body;
  bool lineStart = true;
  bool armour = false;
  for (const char c : text) {
    if (lineStart) armour = c == '-';
    lineStart = c == '\n';
    if (!armour && c != ' ' && c != '\t' && c != '\r' && c != '\n') body += c;
  }
  return body;
}

RequestPointer FromDer(std::string_view der) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  RequestPointer request(d2i_X509_REQ(nullptr, &cursor, static_cast<long>(der.size())));
  ERR_clear_error();
  if (request && cursor != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) return nullptr;
  return request;
}

// The OIDs of the key's parameters: SEQUENCE { paramSet, digestParamSet? }.
std::vector<std::string> KeyParameterOids(const X509_ALGOR* algorithm) {
  const void* value = nullptr;
  int type = 0;
  X509_ALGOR_get0(nullptr, &type, &value, algorithm);
  std::vector<std::string> oids;
  if (type != V_ASN1_SEQUENCE || value == nullptr) return oids;
  const auto* sequence = static_cast<const ASN1_STRING*>(value);
  const unsigned char* cursor = ASN1_STRING_get0_data(sequence);
  const std::unique_ptr<STACK_OF(ASN1_TYPE), TypesFree> items(
      d2i_ASN1_SEQUENCE_ANY(nullptr, &cursor, ASN1_STRING_length(sequence)));
  ERR_clear_error();
  if (!items) return oids;
  for (int i = 0; i < sk_ASN1_TYPE_num(items.get()); ++i) {
    const ASN1_TYPE* item = sk_ASN1_TYPE_value(items.get(), i);
    if (ASN1_TYPE_get(item) == V_ASN1_OBJECT) oids.push_back(ObjectText(item->value.object));
  }
  return oids;
}

std::string OneLine(const std::string& text) {
  std::string line;
  bool blank = false;
  for (const char c : text) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
      blank = !line.empty();
      continue;
    }
    if (blank) line += ' ';
    blank = false;
    line += c;
  }
  return line;
}

std::string ExtensionText(X509_EXTENSION* extension) {
  BioPointer bio(BIO_new(BIO_s_mem()));
  if (!bio) throw std::bad_alloc();
  if (X509V3_EXT_print(bio.get(), extension, 0, 0) != 1) {
    ERR_clear_error();
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(extension);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex = "DER:";
    for (int i = 0; i < ASN1_STRING_length(data); ++i) {
      const unsigned char byte = ASN1_STRING_get0_data(data)[i];
      hex += kHex[byte >> 4];
      hex += kHex[byte & 15];
    }
    return hex;
  }
  char* text = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &text);
  return OneLine(length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string());
}

std::vector<RequestExtension> Extensions(X509_REQ* request) {
  std::vector<RequestExtension> extensions;
  const std::unique_ptr<STACK_OF(X509_EXTENSION), ExtensionsFree> stack(X509_REQ_get_extensions(request));
  ERR_clear_error();
  if (!stack) return extensions;
  for (int i = 0; i < sk_X509_EXTENSION_num(stack.get()); ++i) {
    X509_EXTENSION* extension = sk_X509_EXTENSION_value(stack.get(), i);
    const ASN1_OBJECT* object = X509_EXTENSION_get_object(extension);
    const int nid = OBJ_obj2nid(object);
    const std::string oid = ObjectText(object);
    extensions.push_back({oid, nid != NID_undef ? OBJ_nid2sn(nid) : oid, X509_EXTENSION_get_critical(extension) == 1,
                          ExtensionText(extension)});
  }
  return extensions;
}

void VerifySignature(X509_REQ* request, RequestContents& contents) {
  EVP_PKEY* key = X509_REQ_get0_pubkey(request);
  if (key == nullptr) {
    contents.signatureProblem = "the public key cannot be decoded";
  } else if (X509_REQ_verify(request, key) == 1) {
    contents.signatureVerified = true;
  } else {
    contents.signatureProblem = "the signature does not verify with the request's public key";
  }
  ERR_clear_error();
}

}  // namespace

std::vector<NameAttribute> NameAttributes(const X509_NAME* name) {
  std::vector<NameAttribute> attributes;
  for (int i = 0; name != nullptr && i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const ASN1_STRING* data = X509_NAME_ENTRY_get_data(entry);
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    std::string value = length >= 0 ? std::string(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length))
                                    : std::string();
    OPENSSL_free(utf8);
    ERR_clear_error();
    attributes.push_back({ObjectText(X509_NAME_ENTRY_get_object(entry)), ASN1_STRING_type(data), std::move(value)});
  }
  return attributes;
}

std::string StringTypeName(int stringType) {
  switch (stringType) {
    case V_ASN1_NUMERICSTRING:
      return "NumericString";
    case V_ASN1_PRINTABLESTRING:
      return "PrintableString";
    case V_ASN1_UTF8STRING:
      return "UTF8String";
    case V_ASN1_IA5STRING:
      return "IA5String";
    case V_ASN1_T61STRING:
      return "TeletexString";
    case V_ASN1_BMPSTRING:
      return "BMPString";
    case V_ASN1_UNIVERSALSTRING:
      return "UniversalString";
    case V_ASN1_VISIBLESTRING:
      return "VisibleString";
    default:
      return "type " + std::to_string(stringType);
  }
}

std::optional<RequestContents> ReadRequest(const std::string& bytes) {
  if (!EngineFailure().empty()) throw ToolFailure(EngineFailure());
  RequestPointer request = FromDer(bytes);
  if (!request) {
    const std::string decoded = DecodeBase64(Base64Body(bytes));
    if (!decoded.empty()) request = FromDer(decoded);
  }
  if (!request) return std::nullopt;
  RequestContents contents;
  X509_PUBKEY* key = X509_REQ_get_X509_PUBKEY(request.get());
  ASN1_OBJECT* algorithm = nullptr;
  X509_ALGOR* parameters = nullptr;
  if (key != nullptr && X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, &parameters, key) == 1) {
    contents.keyAlgorithmOid = ObjectText(algorithm);
    contents.keyParameterOids = KeyParameterOids(parameters);
  }
  contents.subject = NameAttributes(X509_REQ_get_subject_name(request.get()));
  contents.extensions = Extensions(request.get());
  VerifySignature(request.get(), contents);
  return contents;
}

}  // namespace zt::tool
