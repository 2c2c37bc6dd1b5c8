// The subject attribute table and the way back from a subject to the request fields.
#include "subject_attributes.h"

#include <openssl/asn1.h>

#include <algorithm>
#include <array>

#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

constexpr std::array kAttributes = {
    SubjectAttribute{"1.2.643.100.1", "OGRN", "ОГРН", "ogrn", V_ASN1_NUMERICSTRING,
                     "13 digits, the last one the remainder of the others modulo 11"},
    SubjectAttribute{"1.2.643.100.3", "SNILS", "СНИЛС", "snils", V_ASN1_NUMERICSTRING,
                     "11 digits, the last two the check number of the first nine"},
    SubjectAttribute{"1.2.643.100.4", "INNLE", "ИНН юридического лица", "", V_ASN1_NUMERICSTRING,
                     "a legal entity's INN: 10 digits, the last one a check digit"},
    SubjectAttribute{"1.2.643.100.5", "OGRNIP", "ОГРНИП", "ogrnip", V_ASN1_NUMERICSTRING,
                     "15 digits, the last one the remainder of the others modulo 13"},
    SubjectAttribute{"1.2.643.3.131.1.1", "INN", "ИНН", "inn", V_ASN1_NUMERICSTRING,
                     "12 digits, the last two check digits"},
    SubjectAttribute{"1.2.840.113549.1.9.1", "emailAddress", "Адрес электронной почты", "email", 0, ""},
    SubjectAttribute{"1.2.840.113549.1.9.2", "unstructuredName", "КПП", "kpp", 0,
                     "КПП= and 9 characters: digits, the 5th and 6th may be capital Latin letters"},
    SubjectAttribute{"2.5.4.10", "O", "Организация", "organization", 0, ""},
    SubjectAttribute{"2.5.4.11", "OU", "Подразделение", "unit", 0, ""},
    SubjectAttribute{"2.5.4.12", "title", "Должность", "title", 0, ""},
    SubjectAttribute{"2.5.4.3", "CN", "Общее имя", "common-name", 0, ""},
    SubjectAttribute{"2.5.4.4", "SN", "Фамилия", "surname", 0, ""},
    SubjectAttribute{"2.5.4.42", "GN", "Имя и отчество", "given-name", 0, ""},
    SubjectAttribute{"2.5.4.6", "C", "Страна", "country", V_ASN1_PRINTABLESTRING, "two capital Latin letters (RU)"},
    SubjectAttribute{"2.5.4.7", "L", "Населённый пункт", "locality", 0, ""},
    SubjectAttribute{"2.5.4.8", "ST", "Субъект Российской Федерации", "region", 0, ""},
    SubjectAttribute{"2.5.4.9", "street", "Адрес места нахождения", "street", 0, ""},
};

}  // namespace

std::span<const SubjectAttribute> SubjectAttributes() { return kAttributes; }

const SubjectAttribute* FindSubjectAttribute(std::string_view oid) {
  const auto* const found = std::ranges::lower_bound(kAttributes, oid, std::ranges::less{}, &SubjectAttribute::oid);
  // For an OID outside the table the search stops at a neighbouring row or at the end, so the text
  // must be compared before the row is returned.
  return found != kAttributes.end() && found->oid == oid ? &*found : nullptr;
}

const SubjectAttribute* FindSubjectAttributeOfField(std::string_view field) {
  // The INNLE row has an empty field, so without this test an empty name would find INNLE.
  if (field.empty()) return nullptr;
  // The rows are ordered by OID and not by field, which rules out a binary search here.
  const auto* const found = std::ranges::find(kAttributes, field, &SubjectAttribute::field);
  return found != kAttributes.end() ? &*found : nullptr;
}

std::string ShortNameOf(std::string_view oid) {
  const SubjectAttribute* attribute = FindSubjectAttribute(oid);
  return std::string(attribute != nullptr ? attribute->shortName : oid);
}

std::map<std::string, std::string> FieldsOfSubject(const std::vector<NameAttribute>& subject) {
  std::map<std::string, std::string> fields;
  for (const NameAttribute& entry : subject) {
    const SubjectAttribute* attribute = FindSubjectAttribute(entry.oid);
    if (attribute == nullptr) {
      throw ToolFailure(
          TrFormat("the subject's attribute %s has no request field; nothing was made", entry.oid.c_str()));
    }
    // INNLE has no field of its own and shares "inn" with INN, so a subject carrying both collides
    // at the insertion below.
    const std::string field(attribute->field.empty() ? "inn" : attribute->field);
    std::string value = entry.value;
    // "КПП=770101001" becomes "770101001"; a value without the prefix is kept whole.
    if (field == "kpp" && value.starts_with(kKppPrefix)) value.erase(0, kKppPrefix.size());
    // emplace does not replace an existing entry; its false result is how a second value for the
    // same field is noticed.
    if (!fields.emplace(field, std::move(value)).second) {
      throw ToolFailure(
          field == "inn" ? std::string(Tr("the subject carries two INNs (INN, INNLE), a request one; nothing was made"))
                         : TrFormat("the subject carries %s twice, a request once; nothing was made",
                                    std::string(attribute->shortName).c_str()));
    }
  }
  return fields;
}

}  // namespace zt::tool
