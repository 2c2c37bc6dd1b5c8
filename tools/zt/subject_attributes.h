// The attributes a qualified certificate's subject may carry: the request field table
// (OID, the zt field that fills it) with INNLE of the 2021 rules, each with its short
// name, its Russian label, the string type it must have and the form its value takes.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "request_reading.h"

namespace zt::tool {

inline constexpr std::string_view kInnOid = "1.2.643.3.131.1.1";
inline constexpr std::string_view kInnLeOid = "1.2.643.100.4";
inline constexpr std::string_view kKppOid = "1.2.840.113549.1.9.2";
// The KPP travels in unstructuredName behind this prefix.
inline constexpr std::string_view kKppPrefix = "КПП=";

struct SubjectAttribute {
  std::string_view oid;
  std::string_view shortName;
  std::string_view label;      // Russian
  std::string_view field;      // the zt field ("inn", "common-name", ...); "" for INNLE
  int stringType;              // the one string type allowed, 0: any
  std::string_view valueRule;  // what the value must be, "" when nothing is checked
};

// Sorted by OID text.
std::span<const SubjectAttribute> SubjectAttributes();
const SubjectAttribute* FindSubjectAttribute(std::string_view oid);
const SubjectAttribute* FindSubjectAttributeOfField(std::string_view field);

// The short name of an OID from the table, else the OID.
std::string ShortNameOf(std::string_view oid);

// The zt fields a certificate's subject fills, as `zt request create` takes them: the KPP
// without its prefix, INNLE as "inn" (ten digits), INN as it stands. A ToolFailure
// naming the attribute for one outside the table or one given twice.
std::map<std::string, std::string> FieldsOfSubject(const std::vector<NameAttribute>& subject);

}  // namespace zt::tool
