// The strict rules as one table: per object class and attribute, the standard's footnotes
// that matter for templates (1: must be given at C_CreateObject, 2: must not be given there,
// 3: must be given at C_GenerateKeyPair, 4: must not be given there, 8: may change after
// creation). The rows follow PKCS#11 v2.40's tables: common object and certificate
// attributes, X.509 certificates, common key, public key and private key attributes, and
// the GOST R 34.10 public and private key tables (used for the 2012 keys of TC26 too).
#include "objects/strict_rules.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "core/pkcs11_error.h"
#include "objects/attribute_policy.h"

namespace ztsoft::objects {
namespace {

enum StrictFlag : uint32_t {
  kCreateRequires = 1u << 0,     // footnote 1
  kCreateForbids = 1u << 1,      // footnote 2
  kGenerateRequires = 1u << 2,   // footnote 3
  kGenerateForbids = 1u << 3,    // footnote 4
  kNeverChanges = 1u << 4,       // no footnote 8: fixed once the object exists
};

struct StrictRule {
  uint32_t classes;  // ClassBit values
  CK_ATTRIBUTE_TYPE type;
  uint32_t flags;
};

constexpr uint32_t C = kCertificateClass, U = kPublicKeyClass, R = kPrivateKeyClass;
constexpr uint32_t K = U | R;

constexpr std::array kStrictRules = {
    // Common object attributes.
    StrictRule{kAllClasses, CKA_CLASS, kCreateRequires | kNeverChanges},
    // Common certificate attributes: the type is given at creation and never changes.
    StrictRule{C, CKA_CERTIFICATE_TYPE, kCreateRequires | kNeverChanges},
    // X.509 certificates: only CKA_ID, CKA_ISSUER and CKA_SERIAL_NUMBER may change.
    StrictRule{C, CKA_SUBJECT, kCreateRequires | kNeverChanges},
    StrictRule{C, CKA_VALUE, kCreateRequires | kNeverChanges},
    StrictRule{C, CKA_URL, kNeverChanges},
    StrictRule{C, CKA_HASH_OF_SUBJECT_PUBLIC_KEY, kNeverChanges},
    StrictRule{C, CKA_HASH_OF_ISSUER_PUBLIC_KEY, kNeverChanges},
    StrictRule{C, CKA_JAVA_MIDP_SECURITY_DOMAIN, kNeverChanges},
    // Common key attributes.
    StrictRule{K, CKA_KEY_TYPE, kCreateRequires | kNeverChanges},
    StrictRule{K, CKA_LOCAL, kCreateForbids | kGenerateForbids | kNeverChanges},
    StrictRule{K, CKA_KEY_GEN_MECHANISM, kCreateForbids | kGenerateForbids | kNeverChanges},
    // Common private key attributes that only the token sets.
    StrictRule{R, CKA_ALWAYS_SENSITIVE, kCreateForbids | kGenerateForbids | kNeverChanges},
    StrictRule{R, CKA_NEVER_EXTRACTABLE, kCreateForbids | kGenerateForbids | kNeverChanges},
    // GOST R 34.10 public keys: the parameters are given with the public template.
    StrictRule{U, CKA_VALUE, kCreateRequires | kGenerateForbids | kNeverChanges},
    StrictRule{U, CKA_GOSTR3410_PARAMS, kCreateRequires | kGenerateRequires | kNeverChanges},
    StrictRule{U, CKA_GOSTR3411_PARAMS, kCreateRequires | kGenerateRequires},
    // GOST R 34.10 private keys: generated only as part of a pair, whose parameters the
    // public template gives.
    StrictRule{R, CKA_VALUE, kCreateRequires | kGenerateForbids | kNeverChanges},
    StrictRule{R, CKA_GOSTR3410_PARAMS, kCreateRequires | kGenerateForbids | kNeverChanges},
    StrictRule{R, CKA_GOSTR3411_PARAMS, kCreateRequires | kGenerateForbids},
    StrictRule{R, CKA_GOST28147_PARAMS, kGenerateForbids},
};

// Missing required attributes first, then forbidden ones: a template with both faults
// reports the missing attribute.
void CheckTemplate(const AttributeSet& request, uint32_t classBit, uint32_t required, uint32_t forbidden) {
  for (const StrictRule& rule : kStrictRules) {
    if ((rule.classes & classBit) != 0 && (rule.flags & required) != 0) {
      FailUnless(request.Has(rule.type), CKR_TEMPLATE_INCOMPLETE);
    }
  }
  for (const StrictRule& rule : kStrictRules) {
    if ((rule.classes & classBit) != 0 && (rule.flags & forbidden) != 0) {
      FailUnless(!request.Has(rule.type), CKR_ATTRIBUTE_READ_ONLY);
    }
  }
}

}  // namespace

bool StrictModeOn() {
  const char* value = std::getenv("ZTPKCS11_STRICT");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

void CheckStrictGeneration(const AttributeSet& publicRequest, const AttributeSet& privateRequest) {
  CheckTemplate(publicRequest, kPublicKeyClass, kGenerateRequires, kGenerateForbids);
  CheckTemplate(privateRequest, kPrivateKeyClass, kGenerateRequires, kGenerateForbids);
}

void CheckStrictCreation(const AttributeSet& request, uint32_t classBit) {
  // The X.509 rows hold for X.509 certificates only; the token holds no other kind.
  CheckTemplate(request, classBit, kCreateRequires, kCreateForbids);
}

void CheckStrictChanges(const AttributeSet& object, uint32_t classBit, const AttributeSet& changes) {
  for (const auto& [type, value] : changes.All()) {
    for (const StrictRule& rule : kStrictRules) {
      if (rule.type != type || (rule.classes & classBit) == 0 || (rule.flags & kNeverChanges) == 0) continue;
      const Bytes* current = object.Find(type);
      FailUnless(current != nullptr && *current == value, CKR_ATTRIBUTE_READ_ONLY);
    }
  }
}

}  // namespace ztsoft::objects
