// Object creation and change rules.
#include "objects/object_factory.h"

#include <algorithm>

#include "core/pkcs11_error.h"
#include "objects/attribute_policy.h"
#include "objects/gost_key_kind.h"
#include "objects/strict_rules.h"

namespace ztsoft::objects {
namespace {

enum class Purpose { Create, Generate, Change, Copy };

bool ValidDate(const Bytes& value) {
  if (value.empty()) return true;
  if (value.size() != sizeof(CK_DATE)) return false;
  return std::ranges::all_of(value, [](uint8_t c) { return c >= '0' && c <= '9'; });
}

void CheckValueShape(const AttributePolicy& policy, const Bytes& value) {
  bool valid = true;
  switch (policy.kind) {
    case ValueKind::Flag:
      valid = value.size() == sizeof(CK_BBOOL) && (value[0] == CK_TRUE || value[0] == CK_FALSE);
      break;
    case ValueKind::Number:
      valid = value.size() == sizeof(CK_ULONG);
      break;
    case ValueKind::Date:
      valid = ValidDate(value);
      break;
    case ValueKind::ByteString:
      break;
  }
  FailUnless(valid, CKR_ATTRIBUTE_VALUE_INVALID);
}

// The rules every template attribute obeys, whatever the purpose.
void CheckAttribute(CK_ATTRIBUTE_TYPE type, const Bytes& value, uint32_t classBit, Purpose purpose, bool so) {
  const AttributePolicy* policy = FindPolicy(type, classBit);
  FailUnless(policy != nullptr, CKR_ATTRIBUTE_TYPE_INVALID);
  CheckValueShape(*policy, value);
  bool isTrue = policy->kind == ValueKind::Flag && value[0] == CK_TRUE;
  if ((policy->flags & kTokenSetsOnly) != 0) {
    // libztcore's generation templates carry CKA_LOCAL true; it is what the token sets anyway.
    bool acceptedLocal = type == CKA_LOCAL && isTrue && purpose == Purpose::Generate;
    FailUnless(acceptedLocal, CKR_ATTRIBUTE_READ_ONLY);
  }
  // A change of an attribute that may change one way only is refused by the change rules.
  bool changeRules = (purpose == Purpose::Change || purpose == Purpose::Copy) &&
                     (policy->flags & (kChangeOnlyToTrue | kChangeOnlyToFalse)) != 0;
  if ((policy->flags & kMustBeTrue) != 0 && !changeRules) FailUnless(isTrue, CKR_ATTRIBUTE_VALUE_INVALID);
  if ((policy->flags & kMustBeFalse) != 0 && !changeRules) FailUnless(!isTrue, CKR_ATTRIBUTE_VALUE_INVALID);
  if ((policy->flags & kOnlySoSetsTrue) != 0 && isTrue) FailUnless(so, CKR_ATTRIBUTE_READ_ONLY);
}

void FillDefaults(AttributeSet& object, uint32_t classBit) {
  for (const AttributePolicy& policy : AllPolicies()) {
    if ((policy.classes & classBit) == 0 || object.Has(policy.type)) continue;
    switch (policy.defaultValue) {
      case Default::None:
        break;
      case Default::False:
        object.SetBool(policy.type, false);
        break;
      case Default::True:
        object.SetBool(policy.type, true);
        break;
      case Default::Zero:
        object.SetUlong(policy.type, 0);
        break;
      case Default::Empty:
        object.Set(policy.type, {});
        break;
      case Default::Unavailable:
        object.SetUlong(policy.type, CK_UNAVAILABLE_INFORMATION);
        break;
      case Default::X509:
        object.SetUlong(policy.type, CKC_X_509);
        break;
      case Default::Gost3411Params:
        object.Set(policy.type, GostR3411_94ParamsDer());
        break;
    }
  }
}

// A key type given in the template must be the wanted one (or, with any, one of the two).
void CheckKeyType(const AttributeSet& key, std::optional<CK_KEY_TYPE> wanted, CK_RV whenOther) {
  if (!key.Has(CKA_KEY_TYPE)) return;
  auto keyType = key.Ulong(CKA_KEY_TYPE);
  FailUnless(keyType.has_value(), CKR_ATTRIBUTE_VALUE_INVALID);
  if (wanted) {
    FailUnless(*keyType == *wanted, whenOther);
  } else {
    FailUnless(*keyType == CKK_GOSTR3410 || *keyType == CKK_GOSTR3410_512, whenOther);
  }
}

// A key's digest parameter, when the template leaves it out, is the one its key type means
// without it: GOST R 34.11-94 for CKK_GOSTR3410 (a 2001 key), 34.11-2012 512 for CKK_GOSTR3410_512.
void SetDigestParams(AttributeSet& key, CK_KEY_TYPE keyType) {
  if (key.Has(CKA_GOSTR3411_PARAMS)) return;
  key.Set(CKA_GOSTR3411_PARAMS, keyType == CKK_GOSTR3410_512 ? crypto::DigestDer(crypto::GostDigest::R3411_2012_512)
                                                             : GostR3411_94ParamsDer());
}

uint32_t CheckedClassBit(const AttributeSet& object) {
  auto objectClass = object.Ulong(CKA_CLASS);
  FailUnless(object.Has(CKA_CLASS), CKR_TEMPLATE_INCOMPLETE);
  FailUnless(objectClass.has_value(), CKR_ATTRIBUTE_VALUE_INVALID);
  uint32_t classBit = ClassBitOf(*objectClass);
  FailUnless(classBit != 0, CKR_ATTRIBUTE_VALUE_INVALID);
  return classBit;
}

// Carries the parameter attributes over from one template when only the other names them.
void ShareAttribute(CK_ATTRIBUTE_TYPE type, AttributeSet& a, AttributeSet& b) {
  const Bytes* inA = a.Find(type);
  const Bytes* inB = b.Find(type);
  if (inA && inB) {
    FailUnless(*inA == *inB, CKR_TEMPLATE_INCONSISTENT);
  } else if (inA) {
    b.Set(type, *inA);
  } else if (inB) {
    a.Set(type, *inB);
  }
}

void PrepareGeneratedKey(AttributeSet& key, CK_OBJECT_CLASS objectClass, CK_KEY_TYPE keyType, bool so) {
  if (auto given = key.Ulong(CKA_CLASS)) FailUnless(*given == objectClass, CKR_TEMPLATE_INCONSISTENT);
  if (key.Has(CKA_CLASS)) FailUnless(key.Ulong(CKA_CLASS).has_value(), CKR_ATTRIBUTE_VALUE_INVALID);
  key.SetUlong(CKA_CLASS, objectClass);
  CheckKeyType(key, keyType, CKR_TEMPLATE_INCONSISTENT);
  uint32_t classBit = ClassBitOf(objectClass);
  for (const auto& [type, value] : key.All()) {
    FailUnless(type != CKA_VALUE, CKR_TEMPLATE_INCONSISTENT);
    CheckAttribute(type, value, classBit, Purpose::Generate, so);
  }
  key.SetUlong(CKA_KEY_TYPE, keyType);
  key.SetBool(CKA_LOCAL, true);
  key.SetUlong(CKA_KEY_GEN_MECHANISM, GenerationMechanismOf(keyType));
  SetDigestParams(key, keyType);
  if (objectClass == CKO_PRIVATE_KEY) {
    key.SetBool(CKA_ALWAYS_SENSITIVE, true);
    key.SetBool(CKA_NEVER_EXTRACTABLE, true);
  }
  FillDefaults(key, classBit);
}

}  // namespace

const Bytes& GostR3411_94ParamsDer() {
  static const Bytes kDer = {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x1E, 0x01};
  return kDer;
}

CK_OBJECT_CLASS ObjectClass(const AttributeSet& object) { return object.Ulong(CKA_CLASS).value_or(CKO_DATA); }

AttributeSet BuildCreatedObject(const AttributeSet& request, bool soLoggedIn) {
  uint32_t classBit = CheckedClassBit(request);
  if (StrictModeOn()) CheckStrictCreation(request, classBit);
  for (const auto& [type, value] : request.All()) CheckAttribute(type, value, classBit, Purpose::Create, soLoggedIn);
  AttributeSet object = request;
  if (classBit == kCertificateClass) {
    FailUnless(object.Ulong(CKA_CERTIFICATE_TYPE).value_or(CKC_X_509) == CKC_X_509, CKR_ATTRIBUTE_VALUE_INVALID);
    FailUnless(object.Has(CKA_VALUE), CKR_TEMPLATE_INCOMPLETE);
    FailUnless(!object.Find(CKA_VALUE)->empty(), CKR_ATTRIBUTE_VALUE_INVALID);
  }
  if ((classBit & kKeyClasses) != 0) {
    FailUnless(object.Has(CKA_KEY_TYPE), CKR_TEMPLATE_INCOMPLETE);
    CheckKeyType(object, std::nullopt, CKR_ATTRIBUTE_VALUE_INVALID);
    const crypto::GostKeyKind kind = TemplateKeyKind(*object.Ulong(CKA_KEY_TYPE), object);
    const Bytes* value = object.Find(CKA_VALUE);
    FailUnless(value != nullptr, CKR_TEMPLATE_INCOMPLETE);
    std::size_t wanted =
        classBit == kPublicKeyClass ? crypto::PublicKeySize(kind.algorithm) : crypto::PrivateKeySize(kind.algorithm);
    FailUnless(value->size() == wanted, CKR_ATTRIBUTE_VALUE_INVALID);
    SetDigestParams(object, *object.Ulong(CKA_KEY_TYPE));
  }
  if (classBit == kPrivateKeyClass) {
    // An imported key has been outside the token.
    object.SetBool(CKA_ALWAYS_SENSITIVE, false);
    object.SetBool(CKA_NEVER_EXTRACTABLE, false);
  }
  FillDefaults(object, classBit);
  return object;
}

KeyPairPlan PlanKeyPair(CK_MECHANISM_TYPE mechanism, const AttributeSet& publicRequest,
                        const AttributeSet& privateRequest, bool soLoggedIn) {
  const CK_KEY_TYPE keyType = mechanism == CKM_GOSTR3410_512_KEY_PAIR_GEN ? CKK_GOSTR3410_512 : CKK_GOSTR3410;
  if (StrictModeOn()) CheckStrictGeneration(publicRequest, privateRequest);
  AttributeSet publicKey = publicRequest;
  AttributeSet privateKey = privateRequest;
  ShareAttribute(CKA_GOSTR3410_PARAMS, publicKey, privateKey);
  ShareAttribute(CKA_GOSTR3411_PARAMS, publicKey, privateKey);
  PrepareGeneratedKey(publicKey, CKO_PUBLIC_KEY, keyType, soLoggedIn);
  PrepareGeneratedKey(privateKey, CKO_PRIVATE_KEY, keyType, soLoggedIn);
  const crypto::GostKeyKind kind = TemplateKeyKind(keyType, publicKey);
  return KeyPairPlan{kind, std::move(publicKey), std::move(privateKey)};
}

AttributeSet ApplyChanges(const AttributeSet& object, const AttributeSet& changes, bool copy, bool soLoggedIn) {
  uint32_t classBit = ClassBitOf(ObjectClass(object));
  if (copy) {
    FailUnless(object.BoolOr(CKA_COPYABLE, true), CKR_ACTION_PROHIBITED);
  } else {
    FailUnless(object.BoolOr(CKA_MODIFIABLE, true), CKR_ACTION_PROHIBITED);
  }
  if (StrictModeOn()) CheckStrictChanges(object, classBit, changes);
  AttributeSet changed = object;
  for (const auto& [type, value] : changes.All()) {
    CheckAttribute(type, value, classBit, copy ? Purpose::Copy : Purpose::Change, soLoggedIn);
    const AttributePolicy* policy = FindPolicy(type, classBit);
    const Bytes* current = object.Find(type);
    bool same = current != nullptr && *current == value;
    // A copy may choose where the new object lives and whether it is private or modifiable.
    bool copyMayChange = copy && (type == CKA_TOKEN || type == CKA_PRIVATE || type == CKA_MODIFIABLE);
    if ((policy->flags & kFixedAfterCreation) != 0 && !same && !copyMayChange) Fail(CKR_ATTRIBUTE_READ_ONLY);
    bool isTrue = policy->kind == ValueKind::Flag && value[0] == CK_TRUE;
    if ((policy->flags & kChangeOnlyToTrue) != 0 && !isTrue && !same) Fail(CKR_ATTRIBUTE_READ_ONLY);
    if ((policy->flags & kChangeOnlyToFalse) != 0 && isTrue && !same) Fail(CKR_ATTRIBUTE_READ_ONLY);
    changed.Set(type, value);
  }
  return changed;
}

}  // namespace ztsoft::objects
