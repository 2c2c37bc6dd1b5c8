// The fields of a certificate request as data: for each field of the caller's record
// its subject OID, the prefix its value carries towards the token module and its
// default level, and the levels each request kind sets. Both tables are sorted by
// field, which is also the order of the record, of the request data and of the subject.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ztcore.h"
#include "ztcore_subject_encoding.h"

namespace zt {

// One key per text member of ZtCertRequest, in the record's order.
enum class ZtRequestField : std::size_t {
  kContainerName,
  kOgrnip,
  kSnils,
  kGivenName,
  kSurname,
  kCommonName,
  kLocality,
  kStateOrProvince,
  kCountry,
  kEmail,
  kInn,
  kOgrn,
  kOrganizationalUnit,
  kOrganization,
  kTitle,
  kStreet,
  kKpp,
};
inline constexpr std::size_t kRequestFieldCount = 17;

constexpr std::size_t FieldIndex(ZtRequestField field) { return static_cast<std::size_t>(field); }

// Whether a field may enter the subject. 0 exists only before the kind is applied.
enum ZtFieldLevel : int32_t {
  kLevelNotSet = 0,
  kLevelIncluded = 1,  // enters the subject when it holds a value
  kLevelOptional = 2,  // the same effect as kLevelIncluded
  kLevelExcluded = 3,  // never enters the subject
};

// The subject OID of a legal entity's INN (INNLE): under the subject rules of 2021 it takes
// the place of the INN's OID for organisations; its value is a NumericString of ten digits.
inline constexpr const char* kInnLeOid = subject::kInnLeOid;

struct ZtFieldDescription {
  ZtRequestField field;
  const ZtUtf16Char* ZtCertRequest::*member;
  const char* oid;         // dotted decimal; null for the container name
  const char16_t* prefix;  // put before the value handed to the module
  int32_t defaultLevel;
};

// Indexed by field.
std::span<const ZtFieldDescription, kRequestFieldCount> FieldDescriptions();

// The levels one request kind family sets; kinds 1 and 4 share the organisation column.
struct ZtKindLevels {
  ZtRequestField field;
  int32_t organisation;  // kinds 1 and 4
  int32_t entrepreneur;  // kind 2
  int32_t person;        // kind 3
};

// Sorted by field; the fields not listed keep their default level.
std::span<const ZtKindLevels> KindLevels();

// The level the row sets for a kind from 1 to 4.
int32_t LevelForKind(const ZtKindLevels& row, uint32_t kind);

}  // namespace zt
