// Subject names: each pair's OID is parsed in dotted form only, its value converted from
// UTF-8 into the string type of the attribute and checked against that type's alphabet,
// by the rule libztcore's own request builder follows (ztcore_subject_encoding.h).
#include "csr/subject_name.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <string>

#include "crypto/openssl_errors.h"
#include "csr/request_input_error.h"
#include "ztcore_subject_encoding.h"

namespace ztsoft::csr {
namespace {

crypto::Asn1ObjectPtr ParseDottedOid(const std::string& oid) {
  if (oid.empty()) throw RequestInputError("a subject attribute has an empty OID");
  crypto::Asn1ObjectPtr object(OBJ_txt2obj(oid.c_str(), 1));
  // OpenSSL's parser forgives empty arcs, a trailing dot or leading zeros; only the
  // canonical dotted form, the one OpenSSL prints back, is taken.
  char canonical[256];
  const int length = object ? OBJ_obj2txt(canonical, sizeof canonical, object.get(), 1) : -1;
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof canonical || oid != canonical) {
    crypto::TakeOpenSslErrors();
    throw RequestInputError("subject attribute OID \"" + oid + "\" is not a dotted object identifier");
  }
  return object;
}

crypto::Asn1StringPtr EncodeValue(const std::string& oid, const std::string& value) {
  crypto::Asn1StringPtr encoded(zt::subject::EncodeValue(oid, value));
  if (!encoded) throw RequestInputError("subject attribute " + oid + ": " + crypto::TakeOpenSslErrors());
  return encoded;
}

}  // namespace

crypto::X509NamePtr BuildSubjectName(const TextPairs& subject) {
  crypto::X509NamePtr name(X509_NAME_new());
  if (!name) throw std::bad_alloc();
  for (const auto& [oid, value] : subject) {
    CheckRequestText(oid, "a subject OID");
    CheckRequestText(value, "subject attribute " + oid);
    crypto::Asn1ObjectPtr object = ParseDottedOid(oid);
    crypto::Asn1StringPtr encoded = EncodeValue(oid, value);
    crypto::X509NameEntryPtr entry(X509_NAME_ENTRY_create_by_OBJ(nullptr, object.get(), ASN1_STRING_type(encoded.get()),
                                                                 ASN1_STRING_get0_data(encoded.get()),
                                                                 ASN1_STRING_length(encoded.get())));
    // loc -1 appends, set 0 opens a new RDN for the entry.
    if (!entry || X509_NAME_add_entry(name.get(), entry.get(), -1, 0) != 1) {
      throw RequestInputError("subject attribute " + oid + ": " + crypto::TakeOpenSslErrors());
    }
  }
  return name;
}

}  // namespace ztsoft::csr
