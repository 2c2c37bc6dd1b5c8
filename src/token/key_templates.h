// The generation templates of a container's GOST key pair: the one definition that both
// CreateContainer and the software token's tests use. The specified templates are what the
// maker's module expects; the standard ones follow PKCS#11's rules for GOST R 34.10 keys
// (domain parameters in the public template only, no attribute the token sets itself, and
// the private key's protection stated instead of left to the module's defaults).
#pragma once

#include <p11-kit/pkcs11.h>

#include "token/attribute_template.h"
#include "token/key_settings.h"

namespace zt {

// Fills either key's template; the usage flag is CKA_ENCRYPT (public key) or CKA_DECRYPT
// (private key), the label is left out when null. A 2001 key's template is the head alone
// (by default with CryptoPro A); a 2012 key's adds its digest parameter, and a 512-bit
// key's its key type.
void FillKeyTemplate(AttributeTemplate& keyTemplate, const KeySettings& settings, const char* id,
                     CK_ATTRIBUTE_TYPE usage, const char* label);

// The standard public template: CKA_TOKEN, CKA_GOSTR3410_PARAMS, CKA_GOSTR3411_PARAMS (the
// digest set of the key's algorithm: GOST R 34.11-94 CryptoPro for 2001 keys), CKA_ID,
// CKA_LABEL (left out when null) and CKA_VERIFY.
void FillStandardPublicKeyTemplate(AttributeTemplate& keyTemplate, const KeySettings& settings, const char* id,
                                   const char* label);
// The standard private template: CKA_TOKEN, CKA_ID, CKA_LABEL (left out when null),
// CKA_PRIVATE, CKA_SENSITIVE, CKA_SIGN, CKA_EXTRACTABLE false and CKA_DERIVE.
void FillStandardPrivateKeyTemplate(AttributeTemplate& keyTemplate, const char* id, const char* label);

}  // namespace zt
