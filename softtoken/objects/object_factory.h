// Making objects from templates by the attribute policy: C_CreateObject templates, the two
// templates of a GOST key-pair generation (2001, 2012-256 or 2012-512), and the changes of C_SetAttributeValue and
// C_CopyObject. Every check failure raises the matching CK_RV.
#pragma once

#include "crypto/gost_crypto.h"
#include "objects/attribute_set.h"

namespace ztsoft::objects {

// CKA_GOSTR3411_PARAMS of the CryptoPro GOST R 34.11-94 parameters (1.2.643.2.2.30.1).
const Bytes& GostR3411_94ParamsDer();

// A complete object from a C_CreateObject template: data objects, X.509 certificates,
// GOST public keys and GOST private keys with their CKA_VALUE of the key's size (import). The
// private value stays in the result in the clear; the caller seals it before storing.
AttributeSet BuildCreatedObject(const AttributeSet& request, bool soLoggedIn);

struct KeyPairPlan {
  crypto::GostKeyKind kind{crypto::GostParamSet::CryptoProA};
  AttributeSet publicKey;   // complete but for CKA_VALUE
  AttributeSet privateKey;  // complete but for CKA_VALUE
};
// Checks the two templates of CKM_GOSTR3410_KEY_PAIR_GEN (2001 and 2012-256 keys, told apart
// by CKA_GOSTR3411_PARAMS) or CKM_GOSTR3410_512_KEY_PAIR_GEN and completes them; both keys
// carry both parameter attributes.
KeyPairPlan PlanKeyPair(CK_MECHANISM_TYPE mechanism, const AttributeSet& publicRequest,
                        const AttributeSet& privateRequest, bool soLoggedIn);

// Applies C_SetAttributeValue changes (copy false) or C_CopyObject changes (copy true) to
// an object; the result is the changed object.
AttributeSet ApplyChanges(const AttributeSet& object, const AttributeSet& changes, bool copy, bool soLoggedIn);

CK_OBJECT_CLASS ObjectClass(const AttributeSet& object);

}  // namespace ztsoft::objects
