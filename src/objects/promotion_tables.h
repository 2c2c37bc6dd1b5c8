// Which class an object is promoted to during retrieval: by its CKA_CLASS value, and for
// certificates by its CKA_CERTIFICATE_TYPE value. An object is not yet of its final class
// while it has no record of the entry's tested type; every target class declares that
// type and the class before it does not.
#pragma once

#include <p11-kit/pkcs11.h>

#include <span>

#include "objects/zt_object.h"
#include "runtime/allocation_registry.h"

namespace zt {

struct ZtPromotion {
  CK_ULONG value;                // the CKA_CLASS or CKA_CERTIFICATE_TYPE value
  CK_ATTRIBUTE_TYPE testedType;  // not final while the object has no record of it
  const char* label;             // the registry label of the promoted object
  TrackedObject<ZtObject> (*make)(const char* label, const ZtObject& source);  // tracked creation
};

// Sorted by value. CKO_CERTIFICATE leads to the generic certificate, an intermediate object.
std::span<const ZtPromotion> ClassPromotions();
std::span<const ZtPromotion> CertificatePromotions();
// The entry of the value, or null for an unsupported one.
const ZtPromotion* FindPromotion(std::span<const ZtPromotion> table, CK_ULONG value);

}  // namespace zt
