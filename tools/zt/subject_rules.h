// The rules a request for a Russian qualified certificate must keep, checked on what the
// request holds: its signature, the fields its kind needs and may carry, each attribute's
// string type, length and check digits, the legal entity's INN as the 2011 or the 2021
// rules write it, and the extensions a qualified certificate needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "request_reading.h"

namespace zt::tool {

enum class SubjectRules { k2011, k2021 };

struct RuleFinding {
  std::string attribute;  // "INN", "keyUsage", "signature", ...
  std::string problem;    // what is wrong
  std::string rule;       // what the rule says
};

struct RequestCheck {
  RequestContents contents;
  std::string kind;  // organisation, entrepreneur or person, as the subject implies
  SubjectRules rules;
  bool rulesFromRequest;  // true when chosen by the request itself (INNLE means 2021)
  std::vector<RuleFinding> findings;
};

// OGRN or INNLE: an organisation; OGRNIP: an entrepreneur; else a person.
std::string KindOfSubject(const std::vector<NameAttribute>& subject);

// The rules the subject shows: 2021 when it carries INNLE.
SubjectRules RulesShownBy(const std::vector<NameAttribute>& subject);

std::vector<RuleFinding> CheckRequestRules(const RequestContents& contents, std::string_view kind, SubjectRules rules);

// Reads the request and checks it, under the rules given or else the ones it shows. A
// UsageError when the bytes hold no request.
RequestCheck CheckRequest(const std::string& bytes, std::optional<SubjectRules> rules, const std::string& source);

// "ATTRIBUTE: PROBLEM (rule: RULE)".
std::string FindingText(const RuleFinding& finding);

// The rules of the --subject-rules value, else of ZTCORE_SUBJECT_RULES (2011 unless "2021").
SubjectRules RulesInForce(const std::optional<std::string>& option);

}  // namespace zt::tool
