// From an installed certificate to the request that renews it: the kind its subject
// implies, the request fields it fills, and the legal entity's INN written as the subject
// rules now in force want it (12 digits with 00 first under 2011, 10 under 2021).
#pragma once

#include <map>
#include <string>

#include "subject_rules.h"

namespace zt::tool {

struct Renewal {
  std::string kind;  // organisation, entrepreneur or person
  std::map<std::string, std::string> fields;
};

// A ToolFailure naming the attribute when the subject cannot be mapped back to the
// request fields, or when it holds no subject at all.
Renewal RenewalOf(const std::string& certificateDer, SubjectRules rules);

// The default name of the new container: NAME with the year appended ("romashka-2027"); a
// year the name already ends with is replaced ("romashka-2026" -> "romashka-2027").
std::string RenewedContainerName(const std::string& name, int year);

}  // namespace zt::tool
