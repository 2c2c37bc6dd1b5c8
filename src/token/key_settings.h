// The settings that choose what new containers hold and which subject rules requests
// follow: the key algorithm (ZTCORE_KEY_ALGORITHM, by default the build's
// ZT_DEFAULT_KEY_ALGORITHM, itself "gost2001"), its parameter set (ZTCORE_KEY_PARAMSET, a
// dotted OID; by default CryptoPro A, TC26 512 A for 512-bit keys) and the subject rules
// (ZTCORE_SUBJECT_RULES, "2011" or "2021"). Nothing set gives exactly the GOST R 34.10-2001
// key with CryptoPro A and the subject as it always was.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <optional>
#include <span>

#include "token/attribute_template.h"

namespace zt {

enum class KeyAlgorithm { kGost2001, kGost2012_256, kGost2012_512 };

struct KeySettings {
  KeyAlgorithm algorithm = KeyAlgorithm::kGost2001;
  std::span<const uint8_t> paramSet;  // DER of the CKA_GOSTR3410_PARAMS OID; static storage
};

// DER of the CKA_GOSTR3411_PARAMS OID that new keys of the algorithm carry: none for
// 2001 keys (as they always were made), Streebog-256 (1.2.643.7.1.1.2.2) or Streebog-512
// (1.2.643.7.1.1.2.3) for 2012 keys.
std::span<const uint8_t> DigestParamsOf(KeyAlgorithm algorithm);

// The key-pair generation mechanism of the algorithm: CKM_GOSTR3410_512_KEY_PAIR_GEN for
// 512-bit keys, CKM_GOSTR3410_KEY_PAIR_GEN for the others.
CK_MECHANISM_TYPE KeyPairMechanismOf(KeyAlgorithm algorithm);

// The key settings in force; nullopt when one has a value the library does not know (or a
// parameter set the algorithm does not use).
std::optional<KeySettings> KeySettingsInForce();

// ZTCORE_SUBJECT_RULES: "2011" (the default) or "2021", where a legal entity's INN enters
// the subject as INNLE (1.2.643.100.4).
enum class SubjectRules { k2011, k2021, kUnknown };
SubjectRules SubjectRulesInForce();

// False, after a log line that names the setting (never its value), when a setting of
// this file has a value the library does not know; Init then fails with 0x8000010.
bool KeyAndSubjectSettingsValid();

// The generation templates of a container's GOST key pair, filled from the settings above:
// the one definition that both CreateContainer and the software token's tests use. The
// specified templates are what the maker's module expects; the standard ones follow
// PKCS#11's rules for GOST R 34.10 keys (domain parameters in the public template only, no
// attribute the token sets itself, and the private key's protection stated instead of left
// to the module's defaults).
//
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
