// Fuzz target over `zt request check`'s reading of a request: the input is the file's
// bytes (PEM, DER, the library's one line of base64 or anything else). The request is read,
// its signature verified and its subject and extensions checked, under the rules it shows
// and under each rule set given; or it is refused as holding no request. Every finding
// names its attribute and its problem.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "subject_rules.h"
#include "tool_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using zt::tool::SubjectRules;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const std::optional<SubjectRules> rules :
       {std::optional<SubjectRules>(), std::optional(SubjectRules::k2011), std::optional(SubjectRules::k2021)}) {
    try {
      const zt::tool::RequestCheck check = zt::tool::CheckRequest(bytes, rules, "request.csr");
      if (check.contents.signatureVerified != check.contents.signatureProblem.empty()) std::abort();
      for (const zt::tool::RuleFinding& finding : check.findings) {
        if (finding.attribute.empty() || finding.problem.empty()) std::abort();
        if (zt::tool::FindingText(finding).empty()) std::abort();
      }
      for (const zt::tool::NameAttribute& attribute : check.contents.subject) {
        if (zt::tool::StringTypeName(attribute.stringType).empty()) std::abort();
      }
    } catch (const zt::tool::UsageError&) {
      // No request in these bytes: what request check reports as a usage error.
    }
  }
  return 0;
}
