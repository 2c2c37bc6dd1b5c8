// Which GOST key an object or a template is: the key type (CKK_GOSTR3410 for 2001 and
// 2012-256 keys, TC26's CKK_GOSTR3410_512), the parameter set, and the digest parameter
// that tells 2001 and 2012-256 keys apart.
#pragma once

#include <p11-kit/pkcs11.h>
#include <p11-kit/pkcs11x.h>

#include "crypto/gost_crypto.h"
#include "objects/attribute_set.h"

namespace ztsoft::objects {

CK_KEY_TYPE KeyTypeOf(crypto::GostAlgorithm algorithm);
// The key-pair generation mechanism of a key type: CKM_GOSTR3410_KEY_PAIR_GEN for
// CKK_GOSTR3410, CKM_GOSTR3410_512_KEY_PAIR_GEN for CKK_GOSTR3410_512.
CK_MECHANISM_TYPE GenerationMechanismOf(CK_KEY_TYPE keyType);

// The kind of a key of the given type from its CKA_GOSTR3410_PARAMS and CKA_GOSTR3411_PARAMS.
// A missing digest parameter means 2001 for CKK_GOSTR3410 and 2012-512 for CKK_GOSTR3410_512.
// CKR_TEMPLATE_INCOMPLETE without a parameter set, CKR_ATTRIBUTE_VALUE_INVALID for an OID
// that names no set or digest, CKR_TEMPLATE_INCONSISTENT for a set or digest of another
// algorithm.
crypto::GostKeyKind TemplateKeyKind(CK_KEY_TYPE keyType, const AttributeSet& key);

// The kind of a stored key object; CKR_KEY_TYPE_INCONSISTENT when it is not a GOST key.
crypto::GostKeyKind KeyKindOf(const AttributeSet& key);

}  // namespace ztsoft::objects
