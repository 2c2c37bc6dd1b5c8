// How attribute values become text: the value types, the renderer, and the value type
// that the object dump uses for each attribute type. Results are new NUL-terminated
// texts tracked in the allocation registry, in owners that release them with DeleteArray.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/allocation_registry.h"

namespace zt {

enum ZtValueType : uint32_t {
  ValueTypeAuto = 0,    // a number up to 4 bytes, bytes beyond
  ValueTypeNumber = 1,  // "0x" and eight uppercase hex digits of the low 32 bits, little-endian
  ValueTypeBytes = 2,   // two lowercase hex digits per byte
  ValueTypeString = 3,  // the characters up to the first NUL or the length
  ValueTypeBool = 4,    // "TRUE" when any byte is non-zero, else "FALSE"
};

// The text of a value; "UNDEFINED" for length 0, an unavailable length (CK_UNAVAILABLE_INFORMATION
// or 0xFFFFFFFF), a null value or an unknown type. Numbers
// and booleans look at the first eight bytes only: nothing beyond them is read.
TrackedArray<char> GetAttributeValue(const uint8_t* value, CK_ULONG length, ZtValueType type);

// The value type the dump uses for an attribute type (the code alone decides): the table
// below, else ValueTypeNumber for the attributes whose value is a CK_ULONG, else
// ValueTypeAuto.
ZtValueType DumpValueType(CK_ATTRIBUTE_TYPE type);

// The CK_ULONG attributes, sorted; exposed for their test.
std::span<const CK_ATTRIBUTE_TYPE> UlongAttributeTable();

// The table behind DumpValueType, sorted by code; exposed for its consistency test.
struct ZtAttributeValueType {
  CK_ATTRIBUTE_TYPE code;
  ZtValueType valueType;
};
const ZtAttributeValueType* AttributeValueTypeTable(std::size_t* count);

}  // namespace zt
