// The class names, the attribute dictionary (one table sorted by code) and their lookups.
#include "objects/attribute_dictionary.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "runtime/allocation_registry.h"
#include "runtime/sorted_table.h"

namespace zt {
namespace {

constexpr const char* kNameLabel = "GetObjectClass_VOID*_ULONG_CHAR";
constexpr std::size_t kNameBufferSize = 128;

constexpr const char* kObjectClassNames[] = {
    "CKO_DATA",       "CKO_CERTIFICATE",       "CKO_PUBLIC_KEY", "CKO_PRIVATE_KEY", "CKO_SECRET_KEY",
    "CKO_HW_FEATURE", "CKO_DOMAIN_PARAMETERS", "CKO_MECHANISM",  "CKO_OTP_KEY",
};

constexpr ZtAttributeName kAttributeNames[] = {
    {0x00000000, "CKA_CLASS"},
    {0x00000001, "CKA_TOKEN"},
    {0x00000002, "CKA_PRIVATE"},
    {0x00000003, "CKA_LABEL"},
    {0x00000010, "CKA_APPLICATION"},
    {0x00000011, "CKA_VALUE"},
    {0x00000012, "CKA_OBJECT_ID"},
    {0x00000080, "CKA_CERTIFICATE_TYPE"},
    {0x00000081, "CKA_ISSUER"},
    {0x00000082, "CKA_SERIAL_NUMBER"},
    {0x00000083, "CKA_AC_ISSUER"},
    {0x00000084, "CKA_OWNER"},
    {0x00000085, "CKA_ATTR_TYPES"},
    {0x00000086, "CKA_TRUSTED"},
    {0x00000087, "CKA_CERTIFICATE_CATEGORY"},
    {0x00000088, "CKA_JAVA_MIDP_SECURITY_DOMAIN"},
    {0x00000089, "CKA_URL"},
    {0x0000008A, "CKA_HASH_OF_SUBJECT_PUBLIC_KEY"},
    {0x0000008B, "CKA_HASH_OF_ISSUER_PUBLIC_KEY"},
    {0x00000090, "CKA_CHECK_VALUE"},
    {0x00000100, "CKA_KEY_TYPE"},
    {0x00000101, "CKA_SUBJECT"},
    {0x00000102, "CKA_ID"},
    {0x00000103, "CKA_SENSITIVE"},
    {0x00000104, "CKA_ENCRYPT"},
    {0x00000105, "CKA_DECRYPT"},
    {0x00000106, "CKA_WRAP"},
    {0x00000107, "CKA_UNWRAP"},
    {0x00000108, "CKA_SIGN"},
    {0x00000109, "CKA_SIGN_RECOVER"},
    {0x0000010A, "CKA_VERIFY"},
    {0x0000010B, "CKA_VERIFY_RECOVER"},
    {0x0000010C, "CKA_DERIVE"},
    {0x00000110, "CKA_START_DATE"},
    {0x00000111, "CKA_END_DATE"},
    {0x00000120, "CKA_MODULUS"},
    {0x00000121, "CKA_MODULUS_BITS"},
    {0x00000122, "CKA_PUBLIC_EXPONENT"},
    {0x00000123, "CKA_PRIVATE_EXPONENT"},
    {0x00000124, "CKA_PRIME_1"},
    {0x00000125, "CKA_PRIME_2"},
    {0x00000126, "CKA_EXPONENT_1"},
    {0x00000127, "CKA_EXPONENT_2"},
    {0x00000128, "CKA_COEFFICIENT"},
    {0x00000130, "CKA_PRIME"},
    {0x00000131, "CKA_SUBPRIME"},
    {0x00000132, "CKA_BASE"},
    {0x00000133, "CKA_PRIME_BITS"},
    {0x00000134, "CKA_SUBPRIME_BITS"},
    {0x00000160, "CKA_VALUE_BITS"},
    {0x00000161, "CKA_VALUE_LEN"},
    {0x00000162, "CKA_EXTRACTABLE"},
    {0x00000163, "CKA_LOCAL"},
    {0x00000164, "CKA_NEVER_EXTRACTABLE"},
    {0x00000165, "CKA_ALWAYS_SENSITIVE"},
    {0x00000166, "CKA_KEY_GEN_MECHANISM"},
    {0x00000170, "CKA_MODIFIABLE"},
    {0x00000180, "CKA_ECDSA_PARAMS"},
    {0x00000181, "CKA_EC_POINT"},
    {0x00000200, "CKA_SECONDARY_AUTH"},
    {0x00000201, "CKA_AUTH_PIN_FLAGS"},
    {0x00000202, "CKA_ALWAYS_AUTHENTICATE"},
    {0x00000210, "CKA_WRAP_WITH_TRUSTED"},
    {0x00000220, "CKA_OTP_FORMAT"},
    {0x00000221, "CKA_OTP_LENGTH"},
    {0x00000222, "CKA_OTP_TIME_INTERVAL"},
    {0x00000223, "CKA_OTP_USER_FRIENDLY_MODE"},
    {0x00000224, "CKA_OTP_CHALLENGE_REQUIREMENT"},
    {0x00000225, "CKA_OTP_TIME_REQUIREMENT"},
    {0x00000226, "CKA_OTP_COUNTER_REQUIREMENT"},
    {0x00000227, "CKA_OTP_PIN_REQUIREMENT"},
    {0x0000022A, "CKA_OTP_USER_IDENTIFIER"},
    {0x0000022B, "CKA_OTP_SERVICE_IDENTIFIER"},
    {0x0000022C, "CKA_OTP_SERVICE_LOGO"},
    {0x0000022D, "CKA_OTP_SERVICE_LOGO_TYPE"},
    {0x0000022E, "CKA_OTP_COUNTER"},
    {0x0000022F, "CKA_OTP_TIME"},
    {0x00000300, "CKA_HW_FEATURE_TYPE"},
    {0x00000301, "CKA_RESET_ON_INIT"},
    {0x00000302, "CKA_HAS_RESET"},
    {0x00000400, "CKA_PIXEL_X"},
    {0x00000401, "CKA_PIXEL_Y"},
    {0x00000402, "CKA_RESOLUTION"},
    {0x00000403, "CKA_CHAR_ROWS"},
    {0x00000404, "CKA_CHAR_COLUMNS"},
    {0x00000405, "CKA_COLOR"},
    {0x00000406, "CKA_BITS_PER_PIXEL"},
    {0x00000480, "CKA_CHAR_SETS"},
    {0x00000481, "CKA_ENCODING_METHODS"},
    {0x00000482, "CKA_MIME_TYPES"},
    {0x00000500, "CKA_MECHANISM_TYPE"},
    {0x00000501, "CKA_REQUIRED_CMS_ATTRIBUTES"},
    {0x00000502, "CKA_DEFAULT_CMS_ATTRIBUTES"},
    {0x00000503, "CKA_SUPPORTED_CMS_ATTRIBUTES"},
    {0x40000211, "CKA_WRAP_TEMPLATE"},
    {0x40000212, "CKA_UNWRAP_TEMPLATE"},
    {0x40000600, "CKA_ALLOWED_MECHANISMS"},
    {0x80000000, "CKA_VENDOR_DEFINED"},
    {0x80000001, "CKA_NETSCAPE_TRUST"},
    {0xCE534350, "CKA_NETSCAPE"},
    {0xCE534351, "CKA_NETSCAPE_URL"},
    {0xCE534352, "CKA_NETSCAPE_EMAIL"},
    {0xCE534353, "CKA_NETSCAPE_SMIME_INFO"},
    {0xCE534354, "CKA_NETSCAPE_SMIME_TIMESTAMP"},
    {0xCE534355, "CKA_NETSCAPE_PKCS8_SALT"},
    {0xCE534356, "CKA_NETSCAPE_PASSWORD_CHECK"},
    {0xCE534357, "CKA_NETSCAPE_EXPIRES"},
    {0xCE534358, "CKA_NETSCAPE_KRL"},
    {0xCE534364, "CKA_NETSCAPE_PQG_COUNTER"},
    {0xCE534365, "CKA_NETSCAPE_PQG_SEED"},
    {0xCE534366, "CKA_NETSCAPE_PQG_H"},
    {0xCE534367, "CKA_NETSCAPE_PQG_SEED_BITS"},
    {0xCE536350, "CKA_TRUST"},
    {0xCE536351, "CKA_TRUST_DIGITAL_SIGNATURE"},
    {0xCE536352, "CKA_TRUST_NON_REPUDIATION"},
    {0xCE536353, "CKA_TRUST_KEY_ENCIPHERMENT"},
    {0xCE536354, "CKA_TRUST_DATA_ENCIPHERMENT"},
    {0xCE536355, "CKA_TRUST_KEY_AGREEMENT"},
    {0xCE536356, "CKA_TRUST_KEY_CERT_SIGN"},
    {0xCE536357, "CKA_TRUST_CRL_SIGN"},
    {0xCE536358, "CKA_TRUST_SERVER_AUTH"},
    {0xCE536359, "CKA_TRUST_CLIENT_AUTH"},
    {0xCE53635A, "CKA_TRUST_CODE_SIGNING"},
    {0xCE53635B, "CKA_TRUST_EMAIL_PROTECTION"},
    {0xCE53635C, "CKA_TRUST_IPSEC_END_SYSTEM"},
    {0xCE53635D, "CKA_TRUST_IPSEC_TUNNEL"},
    {0xCE53635E, "CKA_TRUST_IPSEC_USER"},
    {0xCE53635F, "CKA_TRUST_TIME_STAMPING"},
    {0xCE5363B4, "CKA_CERT_SHA1_HASH"},
    {0xCE5363B5, "CKA_CERT_MD5_HASH"},
    {0xD5A0DB00, "CKA_NETSCAPE_DB"},
};

// The name as it fits a 128-byte buffer (at most 127 characters), handed out in a block
// of its exact size; the block comes zero-filled, so the terminator is there.
TrackedArray<char> CopyName(const char* name) {
  const std::size_t length = strnlen(name, kNameBufferSize - 1);
  TrackedArray<char> text = NewChars(length + 1, kNameLabel);
  std::memcpy(text.get(), name, length);
  return text;
}

TrackedArray<char> FormatUnnamed(const char* prefix, unsigned long value) {
  char buffer[kNameBufferSize];
  std::snprintf(buffer, sizeof buffer, "%s0x%08lx", prefix, value);
  return CopyName(buffer);
}

}  // namespace

TrackedArray<char> GetObjectClass(CK_OBJECT_CLASS value) {
  if (value < std::size(kObjectClassNames)) return CopyName(kObjectClassNames[value]);
  return FormatUnnamed("CKO_", value);
}

TrackedArray<char> GetAttributeType(CK_ATTRIBUTE_TYPE value) {
  const ZtAttributeName* found = FindSorted(kAttributeNames, &ZtAttributeName::code, value);
  if (found != nullptr) return CopyName(found->name);
  return FormatUnnamed("CKA_", value);
}

const ZtAttributeName* AttributeNameTable(std::size_t* count) {
  *count = std::size(kAttributeNames);
  return kAttributeNames;
}

}  // namespace zt
