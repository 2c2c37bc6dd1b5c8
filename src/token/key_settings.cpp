// The key and subject settings: the environment first, then the built-in default. The
// parameter sets are those of RFC 4357 (CryptoPro) and RFC 7836 (TC26). Then the key
// templates filled from them.
#include "token/key_settings.h"

#include <p11-kit/pkcs11x.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "runtime/error_log.h"

namespace zt {
namespace {

constexpr const char* kAlgorithmVariable = "ZTCORE_KEY_ALGORITHM";
constexpr const char* kParamSetVariable = "ZTCORE_KEY_PARAMSET";
constexpr const char* kSubjectRulesVariable = "ZTCORE_SUBJECT_RULES";

constexpr unsigned Bit(KeyAlgorithm algorithm) { return 1U << static_cast<unsigned>(algorithm); }
constexpr unsigned k256 = Bit(KeyAlgorithm::kGost2001) | Bit(KeyAlgorithm::kGost2012_256);
constexpr unsigned k2012_256 = Bit(KeyAlgorithm::kGost2012_256);
constexpr unsigned k2012_512 = Bit(KeyAlgorithm::kGost2012_512);

struct ParamSetEntry {
  std::string_view dotted;
  unsigned algorithms;  // Bit() of each algorithm that uses the set
  std::size_t size;
  std::array<uint8_t, 11> der;
};

// The first entry is the default of 256-bit keys, the TC26 512 A entry that of 512-bit keys.
constexpr std::array<ParamSetEntry, 12> kParamSets{{
    {"1.2.643.2.2.35.1", k256, 9, {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x23, 0x01}},  // CryptoPro A
    {"1.2.643.2.2.35.2", k256, 9, {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x23, 0x02}},  // CryptoPro B
    {"1.2.643.2.2.35.3", k256, 9, {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x23, 0x03}},  // CryptoPro C
    {"1.2.643.2.2.36.0", k256, 9, {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x24, 0x00}},  // CryptoPro XchA
    {"1.2.643.2.2.36.1", k256, 9, {0x06, 0x07, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x24, 0x01}},  // CryptoPro XchB
    {"1.2.643.7.1.2.1.1.1", k2012_256, 11, {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x01, 0x01}},
    {"1.2.643.7.1.2.1.1.2", k2012_256, 11, {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x01, 0x02}},
    {"1.2.643.7.1.2.1.1.3", k2012_256, 11, {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x01, 0x03}},
    {"1.2.643.7.1.2.1.1.4", k2012_256, 11, {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x01, 0x04}},
    {"1.2.643.7.1.2.1.2.1", k2012_512, 11, {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x02, 0x01}},
    {"1.2.643.7.1.2.1.2.2", k2012_512, 11, {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x02, 0x02}},
    {"1.2.643.7.1.2.1.2.3", k2012_512, 11, {0x06, 0x09, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x02, 0x01, 0x02, 0x03}},
}};
constexpr std::size_t kDefault256 = 0;
constexpr std::size_t kDefault512 = 9;

constexpr uint8_t kStreebog256[] = {0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x02, 0x02};
constexpr uint8_t kStreebog512[] = {0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x02, 0x03};

struct AlgorithmName {
  std::string_view name;
  KeyAlgorithm algorithm;
};
constexpr std::array<AlgorithmName, 3> kAlgorithmNames{{
    {"gost2001", KeyAlgorithm::kGost2001},
    {"gost2012-256", KeyAlgorithm::kGost2012_256},
    {"gost2012-512", KeyAlgorithm::kGost2012_512},
}};

// The variable's value, or null when it is unset or empty.
const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

std::optional<KeyAlgorithm> AlgorithmNamed(std::string_view name) {
  for (const AlgorithmName& entry : kAlgorithmNames) {
    if (entry.name == name) return entry.algorithm;
  }
  return std::nullopt;
}

std::optional<KeyAlgorithm> AlgorithmInForce() {
  const char* value = Setting(kAlgorithmVariable);
  return AlgorithmNamed(value != nullptr ? value : ZT_DEFAULT_KEY_ALGORITHM);
}

const ParamSetEntry* ParamSetNamed(std::string_view dotted) {
  for (const ParamSetEntry& entry : kParamSets) {
    if (entry.dotted == dotted) return &entry;
  }
  return nullptr;
}

}  // namespace

std::span<const uint8_t> DigestParamsOf(KeyAlgorithm algorithm) {
  switch (algorithm) {
    case KeyAlgorithm::kGost2001:
      break;
    case KeyAlgorithm::kGost2012_256:
      return kStreebog256;
    case KeyAlgorithm::kGost2012_512:
      return kStreebog512;
  }
  return {};
}

CK_MECHANISM_TYPE KeyPairMechanismOf(KeyAlgorithm algorithm) {
  return algorithm == KeyAlgorithm::kGost2012_512 ? CKM_GOSTR3410_512_KEY_PAIR_GEN : CKM_GOSTR3410_KEY_PAIR_GEN;
}

std::optional<KeySettings> KeySettingsInForce() {
  const std::optional<KeyAlgorithm> algorithm = AlgorithmInForce();
  if (!algorithm) return std::nullopt;
  const char* dotted = Setting(kParamSetVariable);
  const ParamSetEntry* paramSet = nullptr;
  if (dotted != nullptr) {
    paramSet = ParamSetNamed(dotted);
  } else {
    paramSet = &kParamSets[*algorithm == KeyAlgorithm::kGost2012_512 ? kDefault512 : kDefault256];
  }
  if (paramSet == nullptr || (paramSet->algorithms & Bit(*algorithm)) == 0) return std::nullopt;
  return KeySettings{*algorithm, std::span<const uint8_t>(paramSet->der.data(), paramSet->size)};
}

SubjectRules SubjectRulesInForce() {
  const char* value = Setting(kSubjectRulesVariable);
  const std::string_view rules = value != nullptr ? value : "2011";
  if (rules == "2011") return SubjectRules::k2011;
  if (rules == "2021") return SubjectRules::k2021;
  return SubjectRules::kUnknown;
}

bool KeyAndSubjectSettingsValid() {
  // The line names the setting and what it takes, never the value found.
  const char* problem = nullptr;
  if (!AlgorithmInForce()) {
    problem = "ZTCORE_KEY_ALGORITHM is not gost2001, gost2012-256 or gost2012-512";
  } else if (!KeySettingsInForce()) {
    problem = "ZTCORE_KEY_PARAMSET is not a dotted OID of a parameter set of the key algorithm";
  } else if (SubjectRulesInForce() == SubjectRules::kUnknown) {
    problem = "ZTCORE_SUBJECT_RULES is not 2011 or 2021";
  }
  if (problem == nullptr) return true;
  LogMessage(kLogEverywhere, "Unknown setting: %s\r\n", problem);
  return false;
}

// The key templates.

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
