// Key algorithm options and the mechanisms each algorithm needs.
#include "key_algorithms.h"

#include <p11-kit/pkcs11x.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

struct AlgorithmMechanisms {
  std::string_view name;  // as ZTCORE_KEY_ALGORITHM takes it
  CK_MECHANISM_TYPE generate;
  CK_MECHANISM_TYPE signWithHash;
  // A token without the hashing signature still serves with the raw one: the library
  // then digests on the token or on the host and has the token sign the digest.
  CK_MECHANISM_TYPE signDigest;
};

constexpr std::array<AlgorithmMechanisms, 3> kAlgorithms{{
    {"gost2001", CKM_GOSTR3410_KEY_PAIR_GEN, CKM_GOSTR3410_WITH_GOSTR3411, CKM_GOSTR3410},
    {"gost2012-256", CKM_GOSTR3410_KEY_PAIR_GEN, CKM_GOSTR3410_WITH_GOSTR3411_2012_256, CKM_GOSTR3410},
    {"gost2012-512", CKM_GOSTR3410_512_KEY_PAIR_GEN, CKM_GOSTR3410_WITH_GOSTR3411_2012_512, CKM_GOSTR3410_512},
}};

constexpr std::array<std::string_view, 2> kSubjectRules = {"2011", "2021"};

// The option's value, which must be one of the names, as the library's setting.
template <typename Names, typename NameOf>
void ApplyChoice(const ParsedArguments& arguments, std::string_view option, const char* setting, const Names& names,
                 NameOf nameOf, const char* choices) {
  const auto value = arguments.Value(option);
  if (!value) return;
  if (std::none_of(names.begin(), names.end(), [&](const auto& entry) { return nameOf(entry) == *value; })) {
    throw UsageError(TrFormat("--%s: '%s' is not %s", std::string(option).c_str(), value->c_str(), choices));
  }
  setenv(setting, value->c_str(), 1);
}

}  // namespace

std::vector<OptionDefinition> KeyOptions(bool subjectRules) {
  std::vector<OptionDefinition> options = {{"key-algorithm", true}, {"paramset", true}};
  if (subjectRules) options.push_back({"subject-rules", true});
  return options;
}

void ApplyKeyOptions(const ParsedArguments& arguments) {
  ApplyChoice(
      arguments, "key-algorithm", "ZTCORE_KEY_ALGORITHM", kAlgorithms,
      [](const AlgorithmMechanisms& entry) { return entry.name; }, Tr("gost2001, gost2012-256 or gost2012-512"));
  if (const auto paramSet = arguments.Value("paramset")) {
    if (paramSet->empty()) throw UsageError(TrFormat("option '--%s' needs a non-empty value", "paramset"));
    setenv("ZTCORE_KEY_PARAMSET", paramSet->c_str(), 1);
  }
  ApplyChoice(
      arguments, "subject-rules", "ZTCORE_SUBJECT_RULES", kSubjectRules, [](std::string_view rules) { return rules; },
      Tr("2011 or 2021"));
}

std::vector<std::string_view> AllowedKeyAlgorithms(std::span<const CK_MECHANISM_TYPE> mechanisms) {
  auto has = [&](CK_MECHANISM_TYPE type) {
    return std::find(mechanisms.begin(), mechanisms.end(), type) != mechanisms.end();
  };
  std::vector<std::string_view> allowed;
  for (const AlgorithmMechanisms& algorithm : kAlgorithms) {
    if (has(algorithm.generate) && (has(algorithm.signWithHash) || has(algorithm.signDigest))) {
      allowed.push_back(algorithm.name);
    }
  }
  return allowed;
}

std::string KeyAlgorithmsAllowed(std::span<const CK_MECHANISM_TYPE> mechanisms) {
  std::string text;
  for (const std::string_view name : AllowedKeyAlgorithms(mechanisms)) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text.empty() ? "none" : text;
}

}  // namespace zt::tool
