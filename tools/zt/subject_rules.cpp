// The rule checks of a request.
#include "subject_rules.h"

#include <openssl/asn1.h>

#include <algorithm>
#include <array>
#include <set>

#include "identifier_checks.h"
#include "subject_attributes.h"
#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

// Checks a certificate request against the subject rules and collects every breach found instead
// of stopping at the first. CheckRequest decodes the bytes, derives the kind and, unless the
// caller gave them, the rules from the subject, then hands all three to CheckRequestRules. That
// method looks at the signature and key, walks the subject entry by entry, and last looks for
// missing fields and extensions. The helpers share one Findings collector, so the findings come
// out in the order of the checks.
constexpr std::string_view kOgrnOid = "1.2.643.100.1";
constexpr std::string_view kOgrnipOid = "1.2.643.100.5";

bool Has(const std::vector<NameAttribute>& subject, std::string_view oid) {
  return std::ranges::any_of(subject, [&](const NameAttribute& entry) { return entry.oid == oid; });
}

// The fields a kind's subject never carries (the request field table leaves them out).
struct KindExclusions {
  std::string_view kind;
  std::array<std::string_view, 6> fields;  // "" fills the rest
};
// The words here must match those KindOfSubject returns, and the fields those of the attribute
// table; a misspelt one would exclude nothing.
constexpr std::array kExclusions = {
    KindExclusions{"entrepreneur", {"ogrn", "unit", "organization", "title", "kpp", ""}},
    KindExclusions{"organisation", {"ogrnip", "", "", "", "", ""}},
    KindExclusions{"person", {"ogrnip", "ogrn", "unit", "organization", "title", "kpp"}},
};

// A kind without a row excludes nothing. The test for an empty field matters because INNLE has an
// empty field and the organisation row is padded with "": without it, INNLE would be reported as
// out of place in an organisation's subject.
bool KindExcludes(std::string_view kind, std::string_view field) {
  const auto* exclusions = std::ranges::find(kExclusions, kind, &KindExclusions::kind);
  return exclusions != kExclusions.end() && !field.empty() &&
         std::ranges::find(exclusions->fields, field) != exclusions->fields.end();
}

struct Extension {
  std::string_view oid;
  std::string_view name;
};
constexpr std::array kNeededExtensions = {
    Extension{"1.2.643.100.111", "subjectSignTool"},
    Extension{"2.5.29.15", "keyUsage"},
    Extension{"2.5.29.37", "extendedKeyUsage"},
};

constexpr std::array<std::string_view, 3> kGostKeys = {"1.2.643.2.2.19", "1.2.643.7.1.1.1.1", "1.2.643.7.1.1.1.2"};

class Findings {
 public:
  void Add(std::string attribute, std::string problem, std::string rule) {
    list_.push_back({std::move(attribute), std::move(problem), std::move(rule)});
  }
  // Moves the list out, so it is called once, after the last Add.
  std::vector<RuleFinding> Take() { return std::move(list_); }

 private:
  std::vector<RuleFinding> list_;
};

// INN: twelve digits under both rules; under 2011 an organisation's is the legal
// entity's with 00 first, under 2021 it is a natural person's (the legal entity's goes
// into INNLE).
void CheckInn(const std::string& value, std::string_view kind, SubjectRules rules, Findings& findings) {
  // Each failed test returns, so one INN gives at most one finding. Length and digits come first,
  // since the tests for 00 and the check digits make sense only on twelve digits.
  if (value.size() != 12 || !AllDigits(value)) {
    findings.Add("INN", "must be 12 digits",
                 rules == SubjectRules::k2011
                     ? "under the 2011 rules INN has 12 digits: a natural person's, or 00 and a legal entity's 10"
                     : "under the 2021 rules INN is a natural person's 12 digits; a legal entity's goes into INNLE");
    return;
  }
  // A kind other than organisation passes here whatever its first digits are.
  if (rules == SubjectRules::k2011 && kind == "organisation" && !value.starts_with("00")) {
    findings.Add("INN", "is not a legal entity's INN",
                 "under the 2011 rules an organisation's INN is 00 and the legal entity's 10 digits");
    return;
  }
  // This applies to every kind: "007701234567" is refused here even when its check digits are
  // right.
  if (rules == SubjectRules::k2021 && value.starts_with("00")) {
    findings.Add("INN", "holds a legal entity's INN (00 first)",
                 "under the 2021 rules a legal entity's INN goes into INNLE, ten digits without 00");
    return;
  }
  // The lookup is dereferenced without a test, which relies on the attribute table keeping its INN
  // row.
  if (const auto problem = CheckIdentifier("inn", value, true)) {
    findings.Add("INN", *problem, std::string(FindSubjectAttribute(kInnOid)->valueRule));
  }
}

void CheckInnLe(const std::string& value, SubjectRules rules, Findings& findings) {
  const std::string rule(FindSubjectAttribute(kInnLeOid)->valueRule);
  // Under 2011 the presence of INNLE is itself the finding, and its value is not looked at.
  if (rules == SubjectRules::k2011) {
    findings.Add("INNLE", "is not part of the 2011 rules",
                 "under the 2011 rules a legal entity's INN is INN, 00 and its 10 digits");
  } else if (value.size() != 10 || !AllDigits(value)) {
    // Length is settled here because the check that follows uses the same "inn" name as for the
    // twelve-digit INN.
    findings.Add("INNLE", "must be 10 digits", rule);
  } else if (const auto problem = CheckIdentifier("inn", value, true)) {
    findings.Add("INNLE", *problem, rule);
  }
}

void CheckValue(const SubjectAttribute& attribute, const NameAttribute& entry, std::string_view kind,
                SubjectRules rules, Findings& findings) {
  const std::string name(attribute.shortName);
  // INN and INNLE leave early because their form depends on the rules, and INN's on the kind as
  // well; the other attributes have one rule for all cases.
  if (attribute.oid == kInnOid) return CheckInn(entry.value, kind, rules, findings);
  if (attribute.oid == kInnLeOid) return CheckInnLe(entry.value, rules, findings);
  std::string_view value = entry.value;
  std::string field(attribute.field);
  if (attribute.oid == kKppOid) {
    // unstructuredName carries the KPP only behind its prefix; other texts are left alone.
    if (!value.starts_with(kKppPrefix)) return;
    // Only the view is shortened; the entry keeps its full text.
    value.remove_prefix(kKppPrefix.size());
  }
  // An empty rule, as for CN or O, means the value is not checked.
  if (attribute.valueRule.empty()) return;
  if (const auto problem = CheckIdentifier(field, value, true))
    findings.Add(name, *problem, std::string(attribute.valueRule));
}

void CheckNeededFields(const std::vector<NameAttribute>& subject, std::string_view kind, SubjectRules rules,
                       Findings& findings) {
  std::vector<const SubjectAttribute*> needed;
  for (const std::string_view field : FieldsKindNeeds(kind)) {
    // Under 2021 an organisation meets the need for "inn" with INNLE, so that is the attribute
    // looked for and named in the finding.
    const bool innLe = field == "inn" && kind == "organisation" && rules == SubjectRules::k2021;
    // The pointers are dereferenced below, so each field FieldsKindNeeds gives must have a row in
    // the attribute table.
    needed.push_back(innLe ? FindSubjectAttribute(kInnLeOid) : FindSubjectAttributeOfField(field));
  }
  std::string list;
  for (std::size_t i = 0; i < needed.size(); ++i) {
    // With three names the separators are "", ", " and " and ", giving "CN, O and INN"; with two,
    // just " and ".
    list.append(i == 0 ? "" : i + 1 == needed.size() ? " and " : ", ").append(needed[i]->shortName);
  }
  // The sentence names the full set of needed attributes and is shared by each finding below, so a
  // reader sees the whole requirement even when one is missing.
  const std::string rule =
      "a request of kind " + std::string(kind) + " carries " + list +
      (kind == "organisation" ? (rules == SubjectRules::k2021 ? " (2021 rules)" : " (2011 rules)") : "");
  for (const SubjectAttribute* attribute : needed) {
    if (!Has(subject, attribute->oid)) findings.Add(std::string(attribute->shortName), "is missing", rule);
  }
}

}  // namespace

// The order decides mixed subjects: one with both OGRN and OGRNIP is an organisation, and
// CheckRequestRules then reports the OGRNIP as out of place. An empty subject counts as a person.
std::string KindOfSubject(const std::vector<NameAttribute>& subject) {
  if (Has(subject, kOgrnOid) || Has(subject, kInnLeOid)) return "organisation";
  if (Has(subject, kOgrnipOid)) return "entrepreneur";
  return "person";
}

// The absence of INNLE is read as 2011, also for a person or an entrepreneur, whose INN has twelve
// digits under both rules.
SubjectRules RulesShownBy(const std::vector<NameAttribute>& subject) {
  return Has(subject, kInnLeOid) ? SubjectRules::k2021 : SubjectRules::k2011;
}

std::vector<RuleFinding> CheckRequestRules(const RequestContents& contents, std::string_view kind, SubjectRules rules) {
  Findings findings;
  if (!contents.signatureVerified) {
    findings.Add("signature", contents.signatureProblem, "a request is signed by the key it carries (PKCS#10)");
  }
  if (std::ranges::find(kGostKeys, contents.keyAlgorithmOid) == kGostKeys.end()) {
    findings.Add("key", "is " + contents.keyAlgorithmOid + ", not a GOST R 34.10 key",
                 "a qualified certificate's key is GOST R 34.10-2001 or 34.10-2012");
  }
  // The views point into the static attribute table, so they outlive the loop.
  std::set<std::string_view> seen;
  for (const NameAttribute& entry : contents.subject) {
    const SubjectAttribute* attribute = FindSubjectAttribute(entry.oid);
    // An attribute outside the table gives no finding, unlike in FieldsOfSubject, where it is a
    // failure.
    if (attribute == nullptr) continue;
    const std::string name(attribute->shortName);
    // A repeated attribute is reported and still goes through the checks below, so three copies
    // give two findings here and each value is examined.
    if (!seen.insert(attribute->oid).second) {
      findings.Add(name, "appears more than once", "each attribute of the field table appears once");
    }
    if (attribute->stringType != 0 && entry.stringType != attribute->stringType) {
      findings.Add(name, "is a " + StringTypeName(entry.stringType),
                   name + " is a " + StringTypeName(attribute->stringType));
    }
    CheckValue(*attribute, entry, kind, rules, findings);
    if (KindExcludes(kind, attribute->field)) {
      findings.Add(name, "is not part of the subject of a request of kind " + std::string(kind),
                   "the field table leaves " + name + " out of that kind's subject");
    }
  }
  CheckNeededFields(contents.subject, kind, rules, findings);
  for (const Extension& needed : kNeededExtensions) {
    const bool present = std::ranges::any_of(
        contents.extensions, [&](const RequestExtension& extension) { return extension.oid == needed.oid; });
    if (!present) {
      findings.Add(std::string(needed.name), "is missing",
                   "a qualified certificate's request asks for subjectSignTool (1.2.643.100.111), keyUsage and "
                   "extendedKeyUsage");
    }
  }
  return findings.Take();
}

RequestCheck CheckRequest(const std::string& bytes, std::optional<SubjectRules> rules, const std::string& source) {
  std::optional<RequestContents> contents = ReadRequest(bytes);
  if (!contents) throw UsageError(TrFormat("%s holds no certificate request (PEM, DER or base64)", source.c_str()));
  // Kind, rules and findings are placeholders, filled in below in the order they depend on each
  // other. The contents have moved into the result, so from here on they are read from there.
  RequestCheck check{std::move(*contents), "", SubjectRules::k2011, !rules.has_value(), {}};
  check.kind = KindOfSubject(check.contents.subject);
  check.rules = rules.value_or(RulesShownBy(check.contents.subject));
  check.findings = CheckRequestRules(check.contents, check.kind, check.rules);
  return check;
}

std::string FindingText(const RuleFinding& finding) {
  return finding.attribute + ": " + finding.problem + " (rule: " + finding.rule + ")";
}

SubjectRules RulesInForce(const std::optional<std::string>& option) {
  return InnHasTwelveDigits(option) ? SubjectRules::k2011 : SubjectRules::k2021;
}

}  // namespace zt::tool
