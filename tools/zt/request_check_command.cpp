// zt request check FILE [--subject-rules 2011|2021] [--json]: the request's signature,
// key, subject and extensions, and every rule it breaks. Exit status 0 when it keeps
// them all, 1 when one is broken.
#include <algorithm>
#include <array>
#include <cstdio>

#include "byte_files.h"
#include "command_line.h"
#include "cycle_commands.h"
#include "gost_oid_names.h"
#include "help_text.h"
#include "json_text.h"
#include "subject_attributes.h"
#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

// Turns the result of CheckRequest into a report, as one JSON object or as aligned text, and
// offers the same check to commands that have just written a request. RequestCheckCommand settles
// the subject rules, reads the whole input, runs the check once and hands the one RequestCheck to
// either CheckJson or PrintCheck. CheckWrittenRequest and FailOnBrokenRules skip the report: the
// first returns the findings, the second turns them into an exception. No state is kept between
// calls, so everything a report shows comes from the RequestCheck passed in.
const char* RulesText(SubjectRules rules) { return rules == SubjectRules::k2021 ? "2021" : "2011"; }

// Gives finished JSON, a quoted string or a bare null, so the result goes in through Add and not
// AddText. With one parameter OID in the list, index 0 gives that OID in quotes and index 1 gives
// null.
std::string NullableText(const std::vector<std::string>& items, std::size_t i) {
  return i < items.size() ? JsonString(items[i]) : "null";
}

// Builds from the inside out: each nested object or array is rendered to text first and then
// placed in its parent with Add. Subject entries, extensions and findings keep the order they have
// in the check.
std::string CheckJson(const std::string& file, const RequestCheck& check) {
  const RequestContents& contents = check.contents;
  JsonObject signature;
  signature.AddBool("verified", contents.signatureVerified);
  signature.Add("problem", contents.signatureVerified ? "null" : JsonString(contents.signatureProblem));
  JsonObject key;
  key.AddText("algorithm", NameOfOid(contents.keyAlgorithmOid)).AddText("oid", contents.keyAlgorithmOid);
  key.Add("parameter_set", NullableText(contents.keyParameterOids, 0));
  // The emptiness test must come before the [0], since indexing an empty vector is undefined.
  key.Add("parameter_set_name",
          contents.keyParameterOids.empty() ? "null" : JsonString(NameOfOid(contents.keyParameterOids[0])));
  key.Add("digest_parameters", NullableText(contents.keyParameterOids, 1));
  std::vector<std::string> subject;
  for (const NameAttribute& entry : contents.subject) {
    // Null for an OID without a known attribute; the entry is still listed with its OID and value,
    // and only its label becomes null.
    const SubjectAttribute* attribute = FindSubjectAttribute(entry.oid);
    JsonObject item;
    item.AddText("oid", entry.oid).AddText("short_name", ShortNameOf(entry.oid));
    item.Add("label", attribute != nullptr ? JsonString(attribute->label) : "null");
    item.AddText("string_type", StringTypeName(entry.stringType)).AddText("value", entry.value);
    subject.push_back(item.Text());
  }
  std::vector<std::string> extensions;
  for (const RequestExtension& extension : contents.extensions) {
    extensions.push_back(JsonObject()
                             .AddText("oid", extension.oid)
                             .AddText("name", extension.name)
                             .AddBool("critical", extension.critical)
                             .AddText("value", extension.text)
                             .Text());
  }
  std::vector<std::string> findings;
  for (const RuleFinding& finding : check.findings) {
    findings.push_back(JsonObject()
                           .AddText("attribute", finding.attribute)
                           .AddText("problem", finding.problem)
                           .AddText("rule", finding.rule)
                           .Text());
  }
  // "clean" follows the findings alone, the same test that decides the exit status; the
  // signature's state is reported separately under "signature".
  return JsonObject()
      .AddText("file", file)
      .AddBool("clean", check.findings.empty())
      .Add("signature", signature.Text())
      .Add("key", key.Text())
      .AddText("kind", check.kind)
      .AddText("subject_rules", RulesText(check.rules))
      .AddText("subject_rules_from", check.rulesFromRequest ? "request" : "option")
      .Add("subject", JsonArray(subject))
      .Add("extensions", JsonArray(extensions))
      .Add("findings", JsonArray(findings))
      .Text();
}

void PrintCheck(const std::string& file, const RequestCheck& check) {
  const RequestContents& contents = check.contents;
  std::printf("request:       %s\n", file.c_str());
  // The joined string is a temporary that lives until the printf call ends, so its c_str() stays
  // valid here; kept in a pointer for a later statement, it would dangle.
  std::printf("signature:     %s\n",
              contents.signatureVerified ? "verified" : ("not verified: " + contents.signatureProblem).c_str());
  std::string key = NameOfOid(contents.keyAlgorithmOid);
  if (!contents.keyParameterOids.empty()) {
    key += ", parameter set " + NameOfOid(contents.keyParameterOids[0]) + " (" + contents.keyParameterOids[0] + ")";
  }
  std::printf("key:           %s\n", key.c_str());
  std::printf("kind:          %s\n", check.kind.c_str());
  // The reason in brackets appears only when the rules were taken from the request; rules set by
  // the option are printed bare, such as "2011".
  std::printf("subject rules: %s%s\n", RulesText(check.rules),
              check.rulesFromRequest ? (check.rules == SubjectRules::k2021 ? " (the subject carries INNLE)"
                                                                           : " (the subject carries no INNLE)")
                                     : "");
  std::printf("subject:\n");
  for (const NameAttribute& entry : contents.subject) {
    const SubjectAttribute* attribute = FindSubjectAttribute(entry.oid);
    std::printf("  %-17s %s (%s, %s): %s\n", ShortNameOf(entry.oid).c_str(),
                attribute != nullptr ? std::string(attribute->label).c_str() : "-", entry.oid.c_str(),
                StringTypeName(entry.stringType).c_str(), entry.value.c_str());
  }
  std::printf("extensions:\n");
  for (const RequestExtension& extension : contents.extensions) {
    std::printf("  %s (%s)%s: %s\n", extension.name.c_str(), extension.oid.c_str(),
                extension.critical ? ", critical" : "", extension.text.c_str());
  }
  if (check.findings.empty()) {
    std::printf("findings:      none\n");
    return;
  }
  std::printf("findings:      %zu\n", check.findings.size());
  for (const RuleFinding& finding : check.findings) std::printf("  %s\n", FindingText(finding).c_str());
}

}  // namespace

// An empty result means that no rule is broken. The rules are always given by the caller here, so
// they are not chosen from the request's subject.
std::vector<RuleFinding> CheckWrittenRequest(const std::string& path, SubjectRules rules) {
  // The library writes every path as a file, "-" too: that file is read, not standard input.
  const std::string file = path == "-" ? "./-" : path;
  // The check gets the path as the caller gave it; only the reading uses the "./-" form.
  return CheckRequest(ReadWholeFile(file, "the request"), rules, path).findings;
}

// Returns quietly when nothing is broken. Otherwise each finding goes to stderr on its own line
// before the throw, because the exception carries only their number: two findings give two lines
// and then "breaks 2 rule(s)". Nothing is deleted on this path.
void FailOnBrokenRules(const std::string& out, const std::string& container, SubjectRules rules) {
  const std::vector<RuleFinding> findings = CheckWrittenRequest(out, rules);
  if (findings.empty()) return;
  for (const RuleFinding& finding : findings) {
    std::fprintf(stderr, "zt: %s: %s\n", out.c_str(), FindingText(finding).c_str());
  }
  throw ToolFailure(
      TrFormat("%s breaks %zu rule(s) of a qualified certificate's request; it and the container %s "
               "are kept (--no-check accepts the request as it is)",
               out.c_str(), findings.size(), container.c_str()));
}

int RequestCheckCommand(Arguments arguments) {
  const ParsedArguments parsed(arguments, {{"subject-rules", true}, {"json", false}});
  if (parsed.Has("help")) return PrintHelp("request check");
  parsed.ExpectPositional(1, "zt request check FILE|- [--subject-rules 2011|2021] [--json]");
  // Left empty without the option, which lets CheckRequest choose the rules from the request
  // itself.
  std::optional<SubjectRules> rules;
  if (const auto option = parsed.Value("subject-rules")) {
    // Other values must stop here: the choice below tests only for 2021, so "2020" would otherwise
    // be checked as 2011.
    if (*option != "2011" && *option != "2021") {
      throw UsageError(TrFormat("--%s: '%s' is not %s", "subject-rules", option->c_str(), Tr("2011 or 2021")));
    }
    rules = *option == "2021" ? SubjectRules::k2021 : SubjectRules::k2011;
  }
  const std::string& file = parsed.Positional()[0];
  // Here "-" is passed on unchanged, unlike in CheckWrittenRequest, so it keeps its meaning of
  // standard input.
  const RequestCheck check = CheckRequest(ReadWholeFile(file, "the request"), rules, file);
  if (parsed.Has("json")) {
    std::printf("%s\n", CheckJson(file, check).c_str());
  } else {
    PrintCheck(file, check);
  }
  return check.findings.empty() ? kExitSuccess : kExitFailure;
}

}  // namespace zt::tool
