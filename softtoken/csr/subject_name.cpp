// Subject names: each pair's OID is parsed in dotted form only, its value converted from
// UTF-8 into the string type of the attribute and checked against that type's alphabet,
// the attribute's X.520 upper bound and, for the Russian identifiers, their exact length.
#include "csr/subject_name.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "crypto/openssl_errors.h"
#include "csr/request_input_error.h"

namespace ztsoft::csr {
namespace {

constexpr std::string_view kNumericPrefix = "NUMERICSTRING:";
// INNLE, a legal entity's INN: digits only. OpenSSL does not know it and would choose a
// UTF8String.
constexpr std::string_view kInnLeOid = "1.2.643.100.4";

// Russian identifiers: exactly so many digits, whatever string type they come as.
struct IdentifierRule {
  std::string_view oid;
  std::size_t digits;
};
constexpr IdentifierRule kIdentifierRules[] = {
    {"1.2.643.100.1", 13},      // OGRN
    {"1.2.643.100.3", 11},      // SNILS
    {"1.2.643.100.4", 10},      // INNLE
    {"1.2.643.100.5", 15},      // OGRNIP
    {"1.2.643.3.131.1.1", 12},  // INN
};

// The X.520 upper bounds (in characters) of the attributes a request names, as RFC 5280 lists them.
struct UpperBound {
  std::string_view oid;
  long maxChars;
};
constexpr UpperBound kUpperBounds[] = {
    {"1.2.840.113549.1.9.1", 255},  // emailAddress
    {"2.5.4.10", 64},               // organizationName
    {"2.5.4.11", 64},               // organizationalUnitName
    {"2.5.4.12", 64},               // title
    {"2.5.4.3", 64},                // commonName
    {"2.5.4.4", 32768},             // surname
    {"2.5.4.42", 32768},            // givenName
    {"2.5.4.5", 64},                // serialNumber
    {"2.5.4.7", 128},               // localityName
    {"2.5.4.8", 128},               // stateOrProvinceName
    {"2.5.4.9", 128},               // streetAddress
};

void CheckIdentifier(std::string_view oid, std::string_view text) {
  for (const IdentifierRule& rule : kIdentifierRules) {
    if (rule.oid != oid) continue;
    const bool digitsOnly = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (text.size() != rule.digits || !digitsOnly) {
      throw RequestInputError("subject attribute " + std::string(oid) + " must be exactly " +
                              std::to_string(rule.digits) + " digits");
    }
  }
}

long UpperBoundOf(std::string_view oid) {
  for (const UpperBound& bound : kUpperBounds) {
    if (bound.oid == oid) return bound.maxChars;
  }
  return 0;
}

struct ValueEncoding {
  unsigned long mask;  // the one ASN.1 string type allowed (B_ASN1_*)
  long minChars;       // 0: no bound
  long maxChars;
  std::string_view text;
};

// countryName follows OpenSSL's own rule for it: exactly two printable characters.
ValueEncoding EncodingFor(std::string_view oid, int nid, std::string_view value) {
  const long upperBound = UpperBoundOf(oid);
  if (value.substr(0, kNumericPrefix.size()) == kNumericPrefix) {
    return {B_ASN1_NUMERICSTRING, 1, upperBound, value.substr(kNumericPrefix.size())};
  }
  if (oid == kInnLeOid) return {B_ASN1_NUMERICSTRING, 1, 0, value};
  if (nid == NID_countryName) {
    const ASN1_STRING_TABLE* rule = ASN1_STRING_TABLE_get(NID_countryName);
    return {B_ASN1_PRINTABLESTRING, rule != nullptr ? rule->minsize : 2, rule != nullptr ? rule->maxsize : 2, value};
  }
  if (nid == NID_pkcs9_emailAddress) return {B_ASN1_IA5STRING, 1, upperBound, value};
  return {B_ASN1_UTF8STRING, 1, upperBound, value};
}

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

crypto::Asn1StringPtr EncodeValue(const std::string& oid, const ValueEncoding& encoding) {
  ASN1_STRING* raw = nullptr;
  const int type = ASN1_mbstring_ncopy(&raw, reinterpret_cast<const unsigned char*>(encoding.text.data()),
                                       static_cast<int>(encoding.text.size()), MBSTRING_UTF8, encoding.mask,
                                       encoding.minChars, encoding.maxChars);
  crypto::Asn1StringPtr value(raw);
  if (type < 0 || !value) {
    throw RequestInputError("subject attribute " + oid + ": " + crypto::TakeOpenSslErrors());
  }
  return value;
}

}  // namespace

crypto::X509NamePtr BuildSubjectName(const TextPairs& subject) {
  crypto::X509NamePtr name(X509_NAME_new());
  if (!name) throw std::bad_alloc();
  for (const auto& [oid, value] : subject) {
    CheckRequestText(oid, "a subject OID");
    CheckRequestText(value, "subject attribute " + oid);
    crypto::Asn1ObjectPtr object = ParseDottedOid(oid);
    const ValueEncoding encoding = EncodingFor(oid, OBJ_obj2nid(object.get()), value);
    crypto::Asn1StringPtr encoded = EncodeValue(oid, encoding);
    CheckIdentifier(oid, encoding.text);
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
