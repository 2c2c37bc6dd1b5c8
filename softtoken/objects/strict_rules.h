// The token's strict mode (ZTPKCS11_STRICT=1): PKCS#11's own attribute rules for GOST keys
// and X.509 certificates, on top of the permissive policy (attribute_policy.h). A template
// that leaves out an attribute the standard requires for the operation fails with
// CKR_TEMPLATE_INCOMPLETE; one that gives an attribute the standard forbids for it, or that
// changes an attribute the standard does not let change, fails with CKR_ATTRIBUTE_READ_ONLY.
// Every check runs on the templates alone, before anything is made or changed. Without the
// setting the token keeps its permissive ways (it accepts what libztcore's specified
// templates send, CKA_LOCAL and the private key's domain parameters included).
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

#include "objects/attribute_set.h"

namespace ztsoft::objects {

// ZTPKCS11_STRICT is "1"; read at every check, so a host may change it between calls.
bool StrictModeOn();

// C_GenerateKeyPair of a GOST key pair: the public template must name the domain and the
// digest parameters; neither template may carry what the token sets itself, the private
// template no parameters at all (they come from the public one).
void CheckStrictGeneration(const AttributeSet& publicRequest, const AttributeSet& privateRequest);

// C_CreateObject of the request, whose class (its ClassBit) is already known to be one the
// token holds.
void CheckStrictCreation(const AttributeSet& request, uint32_t classBit);

// C_SetAttributeValue and C_CopyObject changes of the object (a copy may also choose
// CKA_TOKEN and CKA_PRIVATE, which the permissive rules already allow).
void CheckStrictChanges(const AttributeSet& object, uint32_t classBit, const AttributeSet& changes);

}  // namespace ztsoft::objects
