// Names of object classes and attribute types as the PKCS#11 standard (and, for
// vendor-defined attribute codes, the NSS vendor extension) gives them. The renderers
// return new NUL-terminated texts tracked in the allocation registry, in owners that
// release them with DeleteArray.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstddef>

#include "runtime/allocation_registry.h"

namespace zt {

// "CKO_DATA" ... "CKO_OTP_KEY" for 0x0 to 0x8, otherwise "CKO_0x" and eight lowercase hex digits.
TrackedArray<char> GetObjectClass(CK_OBJECT_CLASS value);
// The dictionary name, otherwise "CKA_0x" and eight lowercase hex digits.
TrackedArray<char> GetAttributeType(CK_ATTRIBUTE_TYPE value);

// The dictionary, sorted by code; exposed for its consistency test.
struct ZtAttributeName {
  CK_ATTRIBUTE_TYPE code;
  const char* name;
};
const ZtAttributeName* AttributeNameTable(std::size_t* count);

}  // namespace zt
