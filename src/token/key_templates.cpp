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

}  // namespace zt
