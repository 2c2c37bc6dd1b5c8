// How a request subject is encoded: the one rule that libztcore's own request builder and
// the software token's createCSR share, so that both make the same name of the same texts.
// Header-only and not installed: the two are separate modules and link nothing of each
// other.
//
// libztcore hands every value over as UTF-8, some with a prefix: "NUMERICSTRING:" before
// the Russian identifiers (INN, OGRN, OGRNIP, SNILS), "КПП=" before the KPP. A value with
// the numeric prefix becomes a NumericString of the text after it, whatever its length;
// INNLE (a legal entity's INN under the rules of 2021) is a NumericString with or without
// the prefix; countryName is a PrintableString of two characters, emailAddress an
// IA5String and every other attribute a UTF8String, with no upper bound of length. A value
// is refused only when its type cannot hold it (a letter in a NumericString, a non-ASCII
// character in an IA5String or PrintableString, an empty value).
#ifndef ZTCORE_SUBJECT_ENCODING_H
#define ZTCORE_SUBJECT_ENCODING_H

#include <openssl/asn1.h>

#include <string_view>

namespace zt::subject {

inline constexpr char kNumericPrefix[] = "NUMERICSTRING:";
inline constexpr char16_t kNumericPrefixUtf16[] = u"NUMERICSTRING:";
// The KPP travels as unstructuredName with this prefix, a UTF8String like any other text.
inline constexpr char16_t kKppPrefixUtf16[] = u"КПП=";

// INNLE's OID; OpenSSL does not know it and would choose a UTF8String.
inline constexpr char kInnLeOid[] = "1.2.643.100.4";
inline constexpr char kCountryNameOid[] = "2.5.4.6";
inline constexpr char kEmailAddressOid[] = "1.2.840.113549.1.9.1";

enum class StringType { kUtf8, kNumeric, kPrintable, kIa5 };

// The one ASN.1 string type a value may become, its bounds in characters (0: none) and
// the text that is encoded (the value without its prefix).
struct ValueEncoding {
  StringType type;
  long minChars;
  long maxChars;
  std::string_view text;
};

// Attributes whose type does not follow from the value's prefix; sorted by OID.
struct AttributeRule {
  std::string_view oid;
  StringType type;
  long minChars;
  long maxChars;
};
inline constexpr AttributeRule kAttributeRules[] = {
    {kInnLeOid, StringType::kNumeric, 1, 0},
    {kEmailAddressOid, StringType::kIa5, 1, 0},
    {kCountryNameOid, StringType::kPrintable, 2, 2},  // OpenSSL's own rule for the country
};

// oid in dotted decimal, value in UTF-8 as libztcore hands them to the module.
constexpr ValueEncoding EncodingFor(std::string_view oid, std::string_view value) {
  constexpr std::string_view numericPrefix = kNumericPrefix;
  if (value.substr(0, numericPrefix.size()) == numericPrefix) {
    return {StringType::kNumeric, 1, 0, value.substr(numericPrefix.size())};
  }
  for (const AttributeRule& rule : kAttributeRules) {
    if (rule.oid == oid) return {rule.type, rule.minChars, rule.maxChars, value};
  }
  return {StringType::kUtf8, 1, 0, value};
}

// The B_ASN1_* mask for ASN1_mbstring_ncopy.
constexpr unsigned long AsnMask(StringType type) {
  switch (type) {
    case StringType::kNumeric:
      return B_ASN1_NUMERICSTRING;
    case StringType::kPrintable:
      return B_ASN1_PRINTABLESTRING;
    case StringType::kIa5:
      return B_ASN1_IA5STRING;
    case StringType::kUtf8:
      break;
  }
  return B_ASN1_UTF8STRING;
}

// The value as an ASN.1 string of its one type; null when the type cannot hold it (the
// OpenSSL error queue then says why). The caller frees the result with ASN1_STRING_free.
inline ASN1_STRING* EncodeValue(std::string_view oid, std::string_view value) {
  const ValueEncoding encoding = EncodingFor(oid, value);
  ASN1_STRING* encoded = nullptr;
  const int type = ASN1_mbstring_ncopy(&encoded, reinterpret_cast<const unsigned char*>(encoding.text.data()),
                                       static_cast<int>(encoding.text.size()), MBSTRING_UTF8,
                                       AsnMask(encoding.type), encoding.minChars, encoding.maxChars);
  if (type < 0) {
    ASN1_STRING_free(encoded);
    return nullptr;
  }
  return encoded;
}

}  // namespace zt::subject

#endif  // ZTCORE_SUBJECT_ENCODING_H
