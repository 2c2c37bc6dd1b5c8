// The field table and the kind table of certificate requests.
#include "request/request_fields.h"

#include "ztcore_subject_encoding.h"

namespace zt {
namespace {

using F = ZtRequestField;

constexpr char16_t kNoPrefix[] = u"";
// The prefixes are the ones the shared subject rule reads (ztcore_subject_encoding.h).
constexpr const char16_t* kNumericPrefix = subject::kNumericPrefixUtf16;
constexpr const char16_t* kKppPrefix = subject::kKppPrefixUtf16;

constexpr std::array<ZtFieldDescription, kRequestFieldCount> kFieldDescriptions{{
    {F::kContainerName, &ZtCertRequest::containerName, nullptr, kNoPrefix, kLevelIncluded},
    {F::kOgrnip, &ZtCertRequest::ogrnip, "1.2.643.100.5", kNumericPrefix, kLevelNotSet},
    {F::kSnils, &ZtCertRequest::snils, "1.2.643.100.3", kNumericPrefix, kLevelIncluded},
    {F::kGivenName, &ZtCertRequest::givenName, "2.5.4.42", kNoPrefix, kLevelIncluded},
    {F::kSurname, &ZtCertRequest::surname, "2.5.4.4", kNoPrefix, kLevelIncluded},
    {F::kCommonName, &ZtCertRequest::commonName, "2.5.4.3", kNoPrefix, kLevelIncluded},
    {F::kLocality, &ZtCertRequest::locality, "2.5.4.7", kNoPrefix, kLevelIncluded},
    {F::kStateOrProvince, &ZtCertRequest::stateOrProvince, "2.5.4.8", kNoPrefix, kLevelIncluded},
    {F::kCountry, &ZtCertRequest::country, "2.5.4.6", kNoPrefix, kLevelIncluded},
    {F::kEmail, &ZtCertRequest::email, "1.2.840.113549.1.9.1", kNoPrefix, kLevelOptional},
    {F::kInn, &ZtCertRequest::inn, "1.2.643.3.131.1.1", kNumericPrefix, kLevelIncluded},
    {F::kOgrn, &ZtCertRequest::ogrn, "1.2.643.100.1", kNumericPrefix, kLevelNotSet},
    {F::kOrganizationalUnit, &ZtCertRequest::organizationalUnit, "2.5.4.11", kNoPrefix, kLevelNotSet},
    {F::kOrganization, &ZtCertRequest::organization, "2.5.4.10", kNoPrefix, kLevelNotSet},
    {F::kTitle, &ZtCertRequest::title, "2.5.4.12", kNoPrefix, kLevelNotSet},
    {F::kStreet, &ZtCertRequest::street, "2.5.4.9", kNoPrefix, kLevelNotSet},
    {F::kKpp, &ZtCertRequest::kpp, "1.2.840.113549.1.9.2", kKppPrefix, kLevelNotSet},
}};

constexpr std::array<ZtKindLevels, 7> kKindLevels{{
    {F::kOgrnip, kLevelExcluded, kLevelOptional, kLevelExcluded},
    {F::kOgrn, kLevelIncluded, kLevelExcluded, kLevelExcluded},
    {F::kOrganizationalUnit, kLevelOptional, kLevelExcluded, kLevelExcluded},
    {F::kOrganization, kLevelIncluded, kLevelExcluded, kLevelExcluded},
    {F::kTitle, kLevelIncluded, kLevelExcluded, kLevelExcluded},
    {F::kStreet, kLevelIncluded, kLevelOptional, kLevelOptional},
    {F::kKpp, kLevelOptional, kLevelExcluded, kLevelExcluded},
}};

}  // namespace

std::span<const ZtFieldDescription, kRequestFieldCount> FieldDescriptions() { return kFieldDescriptions; }

std::span<const ZtKindLevels> KindLevels() { return kKindLevels; }

int32_t LevelForKind(const ZtKindLevels& row, uint32_t kind) {
  switch (kind) {
    case ZT_REQUEST_ENTREPRENEUR:
      return row.entrepreneur;
    case ZT_REQUEST_PERSON:
      return row.person;
    default:
      return row.organisation;
  }
}

}  // namespace zt
