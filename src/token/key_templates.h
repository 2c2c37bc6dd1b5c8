// The generation templates of a container's GOST key pair: the one definition that both
// CreateContainer and the software token's tests use.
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

}  // namespace zt
