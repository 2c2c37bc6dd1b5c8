// The attribute dictionary and the class names.
#include "objects/attribute_dictionary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/allocation_registry.h"

namespace {

using namespace zt;

std::string Take(char* text) {
  TrackedArray<char> owned(text);
  return owned.get();
}

TEST(AttributeNameTable, IsSortedWithoutDuplicates97StandardAnd34VendorNames) {
  std::size_t count = 0;
  const ZtAttributeName* table = AttributeNameTable(&count);
  ASSERT_EQ(count, 131u);
  std::size_t vendor = 0;
  std::set<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      EXPECT_LT(table[i - 1].code, table[i].code) << table[i].name;
    }
    if (table[i].code >= CKA_VENDOR_DEFINED) ++vendor;
    EXPECT_EQ(std::string(table[i].name).rfind("CKA_", 0), 0u);
    EXPECT_TRUE(names.insert(table[i].name).second) << table[i].name;
  }
  EXPECT_EQ(vendor, 34u);
}

// Every standard name against the system PKCS#11 header's constant of that name.
TEST(AttributeNameTable, StandardCodesMatchThePkcs11Header) {
  struct Expected {
    CK_ATTRIBUTE_TYPE code;
    const char* name;
  };
#define ZT_NAMED(constant) \
  Expected { constant, #constant }
  const Expected expected[] = {
      ZT_NAMED(CKA_CLASS),
      ZT_NAMED(CKA_TOKEN),
      ZT_NAMED(CKA_PRIVATE),
      ZT_NAMED(CKA_LABEL),
      ZT_NAMED(CKA_APPLICATION),
      ZT_NAMED(CKA_VALUE),
      ZT_NAMED(CKA_OBJECT_ID),
      ZT_NAMED(CKA_CERTIFICATE_TYPE),
      ZT_NAMED(CKA_ISSUER),
      ZT_NAMED(CKA_SERIAL_NUMBER),
      ZT_NAMED(CKA_AC_ISSUER),
      ZT_NAMED(CKA_OWNER),
      ZT_NAMED(CKA_ATTR_TYPES),
      ZT_NAMED(CKA_TRUSTED),
      ZT_NAMED(CKA_CERTIFICATE_CATEGORY),
      ZT_NAMED(CKA_JAVA_MIDP_SECURITY_DOMAIN),
      ZT_NAMED(CKA_URL),
      ZT_NAMED(CKA_HASH_OF_SUBJECT_PUBLIC_KEY),
      ZT_NAMED(CKA_HASH_OF_ISSUER_PUBLIC_KEY),
      ZT_NAMED(CKA_CHECK_VALUE),
      ZT_NAMED(CKA_KEY_TYPE),
      ZT_NAMED(CKA_SUBJECT),
      ZT_NAMED(CKA_ID),
      ZT_NAMED(CKA_SENSITIVE),
      ZT_NAMED(CKA_ENCRYPT),
      ZT_NAMED(CKA_DECRYPT),
      ZT_NAMED(CKA_WRAP),
      ZT_NAMED(CKA_UNWRAP),
      ZT_NAMED(CKA_SIGN),
      ZT_NAMED(CKA_SIGN_RECOVER),
      ZT_NAMED(CKA_VERIFY),
      ZT_NAMED(CKA_VERIFY_RECOVER),
      ZT_NAMED(CKA_DERIVE),
      ZT_NAMED(CKA_START_DATE),
      ZT_NAMED(CKA_END_DATE),
      ZT_NAMED(CKA_MODULUS),
      ZT_NAMED(CKA_MODULUS_BITS),
      ZT_NAMED(CKA_PUBLIC_EXPONENT),
      ZT_NAMED(CKA_PRIVATE_EXPONENT),
      ZT_NAMED(CKA_PRIME_1),
      ZT_NAMED(CKA_PRIME_2),
      ZT_NAMED(CKA_EXPONENT_1),
      ZT_NAMED(CKA_EXPONENT_2),
      ZT_NAMED(CKA_COEFFICIENT),
      ZT_NAMED(CKA_PRIME),
      ZT_NAMED(CKA_SUBPRIME),
      ZT_NAMED(CKA_BASE),
      ZT_NAMED(CKA_PRIME_BITS),
      Expected{CKA_SUB_PRIME_BITS, "CKA_SUBPRIME_BITS"},
      ZT_NAMED(CKA_VALUE_BITS),
      ZT_NAMED(CKA_VALUE_LEN),
      ZT_NAMED(CKA_EXTRACTABLE),
      ZT_NAMED(CKA_LOCAL),
      ZT_NAMED(CKA_NEVER_EXTRACTABLE),
      ZT_NAMED(CKA_ALWAYS_SENSITIVE),
      ZT_NAMED(CKA_KEY_GEN_MECHANISM),
      ZT_NAMED(CKA_MODIFIABLE),
      ZT_NAMED(CKA_ECDSA_PARAMS),
      ZT_NAMED(CKA_EC_POINT),
      ZT_NAMED(CKA_SECONDARY_AUTH),
      ZT_NAMED(CKA_AUTH_PIN_FLAGS),
      ZT_NAMED(CKA_ALWAYS_AUTHENTICATE),
      ZT_NAMED(CKA_WRAP_WITH_TRUSTED),
      ZT_NAMED(CKA_OTP_FORMAT),
      ZT_NAMED(CKA_OTP_LENGTH),
      ZT_NAMED(CKA_OTP_TIME_INTERVAL),
      ZT_NAMED(CKA_OTP_USER_FRIENDLY_MODE),
      ZT_NAMED(CKA_OTP_CHALLENGE_REQUIREMENT),
      ZT_NAMED(CKA_OTP_TIME_REQUIREMENT),
      ZT_NAMED(CKA_OTP_COUNTER_REQUIREMENT),
      ZT_NAMED(CKA_OTP_PIN_REQUIREMENT),
      ZT_NAMED(CKA_OTP_USER_IDENTIFIER),
      ZT_NAMED(CKA_OTP_SERVICE_IDENTIFIER),
      ZT_NAMED(CKA_OTP_SERVICE_LOGO),
      ZT_NAMED(CKA_OTP_SERVICE_LOGO_TYPE),
      ZT_NAMED(CKA_OTP_COUNTER),
      ZT_NAMED(CKA_OTP_TIME),
      ZT_NAMED(CKA_HW_FEATURE_TYPE),
      ZT_NAMED(CKA_RESET_ON_INIT),
      ZT_NAMED(CKA_HAS_RESET),
      ZT_NAMED(CKA_PIXEL_X),
      ZT_NAMED(CKA_PIXEL_Y),
      ZT_NAMED(CKA_RESOLUTION),
      ZT_NAMED(CKA_CHAR_ROWS),
      ZT_NAMED(CKA_CHAR_COLUMNS),
      ZT_NAMED(CKA_COLOR),
      ZT_NAMED(CKA_BITS_PER_PIXEL),
      ZT_NAMED(CKA_CHAR_SETS),
      ZT_NAMED(CKA_ENCODING_METHODS),
      ZT_NAMED(CKA_MIME_TYPES),
      ZT_NAMED(CKA_MECHANISM_TYPE),
      ZT_NAMED(CKA_REQUIRED_CMS_ATTRIBUTES),
      ZT_NAMED(CKA_DEFAULT_CMS_ATTRIBUTES),
      ZT_NAMED(CKA_SUPPORTED_CMS_ATTRIBUTES),
      ZT_NAMED(CKA_WRAP_TEMPLATE),
      ZT_NAMED(CKA_UNWRAP_TEMPLATE),
      ZT_NAMED(CKA_ALLOWED_MECHANISMS),
      ZT_NAMED(CKA_VENDOR_DEFINED),
  };
#undef ZT_NAMED
  std::size_t count = 0;
  const ZtAttributeName* table = AttributeNameTable(&count);
  ASSERT_EQ(std::size(expected), 98u);  // the 97 standard names and the vendor base
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(table[i].code, expected[i].code) << expected[i].name;
    EXPECT_STREQ(table[i].name, expected[i].name);
  }
}

struct NameCase {
  CK_ULONG code;
  const char* name;
};

TEST(GetAttributeType, NamesKnownCodesAndFormatsOthersWithTheirCode) {
  const NameCase cases[] = {
      {0x503, "CKA_SUPPORTED_CMS_ATTRIBUTES"},
      {0xCE534351, "CKA_NETSCAPE_URL"},
      {0x180, "CKA_ECDSA_PARAMS"},
      {0x0, "CKA_CLASS"},
      {0xD5A0DB00, "CKA_NETSCAPE_DB"},
      {0x80000001, "CKA_NETSCAPE_TRUST"},
      {0x250, "CKA_0x00000250"},  // the GOST parameter attributes of later versions are not named
      {0x129, "CKA_0x00000129"},
      {0xFFFFFFFF, "CKA_0xffffffff"},
      {0x1234567890, "CKA_0x1234567890"},
  };
  for (const NameCase& c : cases) {
    char* name = GetAttributeType(c.code).release();
    EXPECT_EQ(RegistryTagOf(name)->rfind("mem#GetObjectClass_VOID*_ULONG_CHAR#", 0), 0u);
    EXPECT_EQ(Take(name), c.name) << std::hex << c.code;
  }
}

TEST(GetObjectClass, NamesTheNineStandardClassesAndFormatsOthers) {
  const NameCase cases[] = {
      {0, "CKO_DATA"},       {1, "CKO_CERTIFICATE"}, {2, "CKO_PUBLIC_KEY"},          {3, "CKO_PRIVATE_KEY"},
      {4, "CKO_SECRET_KEY"}, {5, "CKO_HW_FEATURE"},  {6, "CKO_DOMAIN_PARAMETERS"},   {7, "CKO_MECHANISM"},
      {8, "CKO_OTP_KEY"},    {9, "CKO_0x00000009"},  {0x80000000, "CKO_0x80000000"},
  };
  std::size_t registered = RegistryEntryCount();
  for (const NameCase& c : cases) {
    char* name = GetObjectClass(c.code).release();
    EXPECT_EQ(RegistryTagOf(name)->rfind("mem#GetObjectClass_VOID*_ULONG_CHAR#", 0), 0u);
    EXPECT_EQ(Take(name), c.name);
  }
  EXPECT_EQ(RegistryEntryCount(), registered);
}

}  // namespace
