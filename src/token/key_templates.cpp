// Filling the key templates of a container.
#include "token/key_templates.h"

#include <p11-kit/pkcs11x.h>

#include <span>

namespace zt {

void FillKeyTemplate(AttributeTemplate& keyTemplate, const KeySettings& settings, const char* id,
                     CK_ATTRIBUTE_TYPE usage, const char* label) {
  keyTemplate.AddBool(CKA_TOKEN, CK_TRUE);
  keyTemplate.AddBytes(CKA_GOSTR3410_PARAMS, settings.paramSet.data(), settings.paramSet.size());
  keyTemplate.AddText(CKA_ID, id);
  keyTemplate.AddBool(CKA_LOCAL, CK_TRUE);
  keyTemplate.AddBool(usage, CK_TRUE);
  keyTemplate.AddBool(CKA_DERIVE, CK_TRUE);
  if (label != nullptr) keyTemplate.AddText(CKA_LABEL, label);
  const std::span<const uint8_t> digestParams = DigestParamsOf(settings.algorithm);
  if (!digestParams.empty()) keyTemplate.AddBytes(CKA_GOSTR3411_PARAMS, digestParams.data(), digestParams.size());
  if (settings.algorithm == KeyAlgorithm::kGost2012_512) keyTemplate.AddUlong(CKA_KEY_TYPE, CKK_GOSTR3410_512);
}

void FillStandardPublicKeyTemplate(AttributeTemplate& keyTemplate, const KeySettings& settings, const char* id,
                                   const char* label) {
  // A 2001 key's digest set is the CryptoPro parameter set of GOST R 34.11-94.
  static constexpr uint8_t kGostR3411_94CryptoPro[] = {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x1E, 0x01};
  std::span<const uint8_t> digestParams = DigestParamsOf(settings.algorithm);
  if (digestParams.empty()) digestParams = kGostR3411_94CryptoPro;
  keyTemplate.AddBool(CKA_TOKEN, CK_TRUE);
  keyTemplate.AddBytes(CKA_GOSTR3410_PARAMS, settings.paramSet.data(), settings.paramSet.size());
  keyTemplate.AddBytes(CKA_GOSTR3411_PARAMS, digestParams.data(), digestParams.size());
  keyTemplate.AddText(CKA_ID, id);
  if (label != nullptr) keyTemplate.AddText(CKA_LABEL, label);
  keyTemplate.AddBool(CKA_VERIFY, CK_TRUE);
}

void FillStandardPrivateKeyTemplate(AttributeTemplate& keyTemplate, const char* id, const char* label) {
  keyTemplate.AddBool(CKA_TOKEN, CK_TRUE);
  keyTemplate.AddText(CKA_ID, id);
  if (label != nullptr) keyTemplate.AddText(CKA_LABEL, label);
  keyTemplate.AddBool(CKA_PRIVATE, CK_TRUE);
  keyTemplate.AddBool(CKA_SENSITIVE, CK_TRUE);
  keyTemplate.AddBool(CKA_SIGN, CK_TRUE);
  keyTemplate.AddBool(CKA_EXTRACTABLE, CK_FALSE);
  keyTemplate.AddBool(CKA_DERIVE, CK_TRUE);
}

}  // namespace zt
