// zt container create NAME (CreateContainer), zt container list and zt container delete
// NAME (standard PKCS#11 on the configured module).
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "admin_session.h"
#include "certificate_text.h"
#include "help_text.h"
#include "json_text.h"
#include "key_algorithms.h"
#include "library_session.h"
#include "printable_text.h"
#include "subcommands.h"
#include "token_containers.h"
#include "tool_errors.h"
#include "translation.h"
#include "utf_text.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

int CreateContainerCommand(Arguments arguments) {
  const ParsedArguments parsed(arguments, KeyOptions(false));
  if (parsed.Has("help")) return PrintHelp("container create");
  parsed.ExpectPositional(1, "zt container create NAME");
  const std::string& name = parsed.Positional()[0];
  const std::u16string wideName = Utf8ToUtf16OrUsageError(name, Tr("the container name"));
  ApplyKeyOptions(parsed);
  StartLibrary(parsed);
  CheckExport(CreateContainer(wideName.c_str()));
  std::printf("%s\n", name.c_str());
  return kExitSuccess;
}

struct ContainerLine {
  const TokenContainer& container;
  std::optional<CertificateSummary> certificate;
};

std::string ContainerJson(const ContainerLine& line) {
  JsonObject object;
  object.AddText("name", line.container.name).AddText("key_algorithm", line.container.keyAlgorithm);
  object.AddBool("has_certificate", line.container.certificate.has_value());
  object.Add("subject", line.certificate ? JsonString(line.certificate->subject) : "null");
  object.Add("valid_until", line.certificate ? JsonString(Iso8601(line.certificate->notAfter)) : "null");
  return object.Text();
}

void PrintContainer(const ContainerLine& line) {
  std::printf("%s\n", PrintableText(line.container.name).c_str());
  std::printf("  key algorithm: %s\n", line.container.keyAlgorithm.c_str());
  std::printf("  certificate:   %s\n", line.container.certificate ? "yes" : "no");
  if (line.certificate) {
    std::printf("  subject:       %s\n", line.certificate->subject.c_str());
    std::printf("  valid until:   %s\n", line.certificate->notAfter.c_str());
  }
}

int ListContainersCommand(Arguments arguments) {
  const ParsedArguments parsed(arguments, {{"json", false}});
  if (parsed.Has("help")) return PrintHelp("container list");
  parsed.ExpectPositional(0, "zt container list");
  ApplyModuleOption(parsed);
  std::vector<TokenContainer> containers;
  {
    UserWork work(parsed);
    containers = ListContainers(work.Functions(), work.session.Handle());
  }
  std::vector<std::string> json;
  for (const auto& container : containers) {
    ContainerLine line{container, std::nullopt};
    if (container.certificate) {
      if (const X509Pointer certificate = ParseCertificate(*container.certificate)) {
        line.certificate = Summarise(certificate.get());
      }
    }
    if (parsed.Has("json")) {
      json.push_back(ContainerJson(line));
    } else {
      PrintContainer(line);
    }
  }
  if (parsed.Has("json")) std::printf("%s\n", JsonArray(json).c_str());
  return kExitSuccess;
}

// On a terminal the user confirms; elsewhere --yes must say so.
void ConfirmDeletion(const ParsedArguments& parsed, const std::string& name, const std::string& tokenLabel) {
  if (parsed.Has("yes")) return;
  if (!isatty(STDIN_FILENO)) {
    throw UsageError(Tr("container delete removes the key pair for good: add --yes to confirm"));
  }
  // The answer stays y or yes in every language.
  std::fprintf(stderr, Tr(R"(Delete container "%s" (key pair and certificate) from token "%s"? [y/N] )"),
               PrintableText(name).c_str(), PrintableText(tokenLabel).c_str());
  std::fflush(stderr);
  std::string answer;
  std::getline(std::cin, answer);
  if (answer != "y" && answer != "Y" && answer != "yes") throw ToolFailure(Tr("nothing deleted"));
}

int DeleteContainerCommand(Arguments arguments) {
  const ParsedArguments parsed(arguments, {{"yes", false}});
  if (parsed.Has("help")) return PrintHelp("container delete");
  parsed.ExpectPositional(1, "zt container delete NAME [--yes]");
  const std::string& name = parsed.Positional()[0];
  Utf8ToUtf16OrUsageError(name, Tr("the container name"));
  ApplyModuleOption(parsed);
  UserWork work(parsed);
  if (FindContainerObjects(work.Functions(), work.session.Handle(), CKO_PRIVATE_KEY, name).empty() &&
      FindContainerObjects(work.Functions(), work.session.Handle(), CKO_PUBLIC_KEY, name).empty() &&
      FindContainerObjects(work.Functions(), work.session.Handle(), CKO_CERTIFICATE, name).empty()) {
    throw CodeFailure(LIBR_CONTAINER_NOT_FOUND);
  }
  ConfirmDeletion(parsed, name, work.tokenLabel);
  DeleteContainer(work.Functions(), work.session.Handle(), name);
  std::printf("%s\n", name.c_str());
  return kExitSuccess;
}

}  // namespace

int RunContainer(Arguments arguments) {
  const std::string_view action = ActionOf(arguments, "container", {"create", "delete", "list"});
  if (action.empty()) return PrintHelp("container");
  if (action == "create") return CreateContainerCommand(arguments.subspan(1));
  if (action == "delete") return DeleteContainerCommand(arguments.subspan(1));
  return ListContainersCommand(arguments.subspan(1));
}

}  // namespace zt::tool
