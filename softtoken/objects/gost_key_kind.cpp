// Key kinds from attributes.
#include "objects/gost_key_kind.h"

#include "core/pkcs11_error.h"

namespace ztsoft::objects {
namespace {

using crypto::GostAlgorithm;

// The algorithm of a key type and digest parameter; nullopt when they do not go together.
std::optional<GostAlgorithm> AlgorithmOf(CK_KEY_TYPE keyType, std::optional<crypto::GostDigest> digest) {
  if (keyType == CKK_GOSTR3410) {
    if (!digest || *digest == crypto::GostDigest::R3411_94) return GostAlgorithm::R3410_2001;
    if (*digest == crypto::GostDigest::R3411_2012_256) return GostAlgorithm::R3410_2012_256;
  } else if (keyType == CKK_GOSTR3410_512) {
    if (!digest || *digest == crypto::GostDigest::R3411_2012_512) return GostAlgorithm::R3410_2012_512;
  }
  return std::nullopt;
}

bool IsGostKeyType(CK_KEY_TYPE keyType) {
  switch (keyType) {
    case CKK_GOSTR3410:
    case CKK_GOSTR3410_512:
      return true;
    default:
      return false;
  }
}

}  // namespace

CK_KEY_TYPE KeyTypeOf(GostAlgorithm algorithm) {
  return algorithm == GostAlgorithm::R3410_2012_512 ? CKK_GOSTR3410_512 : CKK_GOSTR3410;
}

CK_MECHANISM_TYPE GenerationMechanismOf(CK_KEY_TYPE keyType) {
  return keyType == CKK_GOSTR3410_512 ? CKM_GOSTR3410_512_KEY_PAIR_GEN : CKM_GOSTR3410_KEY_PAIR_GEN;
}

crypto::GostKeyKind TemplateKeyKind(CK_KEY_TYPE keyType, const AttributeSet& key) {
  const Bytes* params = key.Find(CKA_GOSTR3410_PARAMS);
  FailUnless(params != nullptr, CKR_TEMPLATE_INCOMPLETE);
  const std::optional<crypto::GostParamSet> paramSet = crypto::ParamSetFromDer(*params);
  FailUnless(paramSet.has_value(), CKR_ATTRIBUTE_VALUE_INVALID);
  std::optional<crypto::GostDigest> digest;
  if (const Bytes* digestParams = key.Find(CKA_GOSTR3411_PARAMS)) {
    digest = crypto::DigestFromDer(*digestParams);
    FailUnless(digest.has_value(), CKR_ATTRIBUTE_VALUE_INVALID);
  }
  const std::optional<GostAlgorithm> algorithm = AlgorithmOf(keyType, digest);
  FailUnless(algorithm.has_value() && crypto::ParamSetFits(*algorithm, *paramSet), CKR_TEMPLATE_INCONSISTENT);
  return {*algorithm, *paramSet};
}

crypto::GostKeyKind KeyKindOf(const AttributeSet& key) {
  const CK_KEY_TYPE keyType = key.Ulong(CKA_KEY_TYPE).value_or(CKK_VENDOR_DEFINED);
  FailUnless(IsGostKeyType(keyType), CKR_KEY_TYPE_INCONSISTENT);
  try {
    return TemplateKeyKind(keyType, key);
  } catch (const Pkcs11Error&) {
    Fail(CKR_KEY_TYPE_INCONSISTENT);
  }
}

}  // namespace ztsoft::objects
