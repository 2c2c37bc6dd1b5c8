// Rendering of attribute values by value type, and the per-attribute value types of the dump.
#include "objects/value_formatting.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "convert/conversions.h"
#include "runtime/allocation_registry.h"
#include "runtime/sorted_table.h"

namespace zt {
namespace {

constexpr const char* kNumberLabel = "GetAttributeValue_BYTE*_ULONG_ZtValueType_CHAR";

constexpr ZtAttributeValueType kValueTypes[] = {
    {CKA_CLASS, ValueTypeNumber},        {CKA_TOKEN, ValueTypeBool},
    {CKA_PRIVATE, ValueTypeBool},        {CKA_LABEL, ValueTypeString},
    {CKA_APPLICATION, ValueTypeString},  {CKA_VALUE, ValueTypeBytes},
    {CKA_SERIAL_NUMBER, ValueTypeBytes}, {CKA_URL, ValueTypeString},
    {CKA_KEY_TYPE, ValueTypeNumber},     {CKA_ID, ValueTypeBytes},
};

// Attributes whose value is a CK_ULONG by their type, which the dump renders as numbers
// like CKA_CLASS instead of guessing from the length (a CK_ULONG is eight bytes here, as is
// a CK_DATE). Sorted by type.
constexpr CK_ATTRIBUTE_TYPE kUlongAttributes[] = {
    CKA_CERTIFICATE_TYPE,           // 0x80
    CKA_CERTIFICATE_CATEGORY,       // 0x87
    CKA_JAVA_MIDP_SECURITY_DOMAIN,  // 0x88
    CKA_NAME_HASH_ALGORITHM,        // 0x8C
    CKA_MODULUS_BITS,               // 0x121
    CKA_PRIME_BITS,                 // 0x133
    CKA_SUB_PRIME_BITS,             // 0x134
    CKA_VALUE_BITS,                 // 0x160
    CKA_VALUE_LEN,                  // 0x161
    CKA_KEY_GEN_MECHANISM,          // 0x166
    CKA_HW_FEATURE_TYPE,            // 0x300
    CKA_PIXEL_X,                    // 0x400
    CKA_PIXEL_Y,                    // 0x401
    CKA_RESOLUTION,                 // 0x402
    CKA_CHAR_ROWS,                  // 0x403
    CKA_CHAR_COLUMNS,               // 0x404
    CKA_BITS_PER_PIXEL,             // 0x406
    CKA_MECHANISM_TYPE,             // 0x500
};

// The first (at most) eight value bytes, zero-padded.
std::array<uint8_t, 8> FirstEightBytes(const uint8_t* value, CK_ULONG length) {
  std::array<uint8_t, 8> bytes{};
  std::memcpy(bytes.data(), value, std::min<CK_ULONG>(length, bytes.size()));
  return bytes;
}

// "UNDEFINED", made by GetStringNull as for any value that is missing.
TrackedArray<char> Undefined() { return GetStringNull(nullptr, 0); }

TrackedArray<char> RenderNumber(const uint8_t* value, CK_ULONG length) {
  std::array<uint8_t, 8> bytes = FirstEightBytes(value, length);
  uint32_t number = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
  constexpr std::size_t kSize = 11;  // "0x" + eight upper-case hex digits + NUL
  TrackedArray<char> text = NewChars(kSize, kNumberLabel);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char* characters = text.get();
  characters[0] = '0';
  characters[1] = 'x';
  for (int i = 0; i < 8; ++i) characters[2 + i] = kDigits[(number >> (28 - 4 * i)) & 0x0F];
  return text;
}

TrackedArray<char> RenderBool(const uint8_t* value, CK_ULONG length) {
  std::array<uint8_t, 8> bytes = FirstEightBytes(value, length);
  bool set = std::any_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte != 0; });
  const char* word = set ? "TRUE" : "FALSE";
  return GetStringNull(word, std::strlen(word));
}

TrackedArray<char> Render(const uint8_t* value, CK_ULONG length, ZtValueType type) {
  if (type == ValueTypeAuto) type = length <= 4 ? ValueTypeNumber : ValueTypeBytes;
  switch (type) {
    case ValueTypeNumber:
      return RenderNumber(value, length);
    case ValueTypeBytes:
      return GetHexString(value, length);
    case ValueTypeString:
      return GetStringNull(value, length);
    case ValueTypeBool:
      return RenderBool(value, length);
    default:
      return nullptr;
  }
}

}  // namespace

TrackedArray<char> GetAttributeValue(const uint8_t* value, CK_ULONG length, ZtValueType type) {
  // A length the token marks as unavailable is no length: nothing is read for it.
  bool unavailable = length == CK_UNAVAILABLE_INFORMATION || length == 0xFFFFFFFFUL;
  if (length == 0 || unavailable || value == nullptr) return Undefined();
  TrackedArray<char> text = Render(value, length, type);
  if (text == nullptr) return Undefined();
  return text;
}

ZtValueType DumpValueType(CK_ATTRIBUTE_TYPE type) {
  const ZtAttributeValueType* found = FindSorted(kValueTypes, &ZtAttributeValueType::code, type);
  if (found != nullptr) return found->valueType;
  return std::binary_search(std::begin(kUlongAttributes), std::end(kUlongAttributes), type) ? ValueTypeNumber
                                                                                            : ValueTypeAuto;
}

std::span<const CK_ATTRIBUTE_TYPE> UlongAttributeTable() { return kUlongAttributes; }

const ZtAttributeValueType* AttributeValueTypeTable(std::size_t* count) {
  *count = std::size(kValueTypes);
  return kValueTypes;
}

}  // namespace zt
