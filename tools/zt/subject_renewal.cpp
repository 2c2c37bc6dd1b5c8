// The renewal of a certificate's subject.
#include "subject_renewal.h"

#include <algorithm>

#include "certificate_text.h"
#include "request_reading.h"
#include "subject_attributes.h"
#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {

// Decodes a certificate, maps its subject back to request fields and rewrites an organisation's
// INN for the given rules. Under 2021 "007701234567" becomes "7701234567", and under 2011 the
// reverse; a value of another length or prefix stays as it is. The kind is taken from the subject
// before the INN is touched, and RenewedContainerName works apart from this, on the name alone.
Renewal RenewalOf(const std::string& certificateDer, SubjectRules rules) {
  const X509Pointer certificate = ParseCertificate(certificateDer);
  if (!certificate) throw ToolFailure(Tr("the certificate cannot be decoded"));
  const std::vector<NameAttribute> subject = NameAttributes(X509_get_subject_name(certificate.get()));
  if (subject.empty()) throw ToolFailure(Tr("the certificate's subject is empty; nothing was made"));
  Renewal renewal{KindOfSubject(subject), FieldsOfSubject(subject)};
  const auto inn = renewal.fields.find("inn");
  if (renewal.kind == "organisation" && inn != renewal.fields.end()) {
    std::string& value = inn->second;
    if (rules == SubjectRules::k2021 && value.size() == 12 && value.starts_with("00")) value.erase(0, 2);
    if (rules == SubjectRules::k2011 && value.size() == 10) value.insert(0, "00");
  }
  return renewal;
}

std::string RenewedContainerName(const std::string& name, int year) {
  std::string base = name;
  const auto dash = base.rfind('-');
  // A length of 5 from the last dash means the dash and four characters: "romashka-2026" loses
  // "-2026", while "romashka-20261" is kept and only gains the new year.
  if (dash != std::string::npos && base.size() - dash == 5 &&
      std::all_of(base.begin() + static_cast<std::ptrdiff_t>(dash) + 1, base.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    base.erase(dash);
  }
  return base + "-" + std::to_string(year);
}

}  // namespace zt::tool
