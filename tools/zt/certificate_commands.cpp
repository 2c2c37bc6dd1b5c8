// zt cert get NAME FILE (GetCertificate, converted to PEM with line breaks or DER),
// zt cert show NAME|FILE and zt cert install FILE NAME (SetCertificateToContainer): note
// the two argument orders, as in the exports. "-" is standard output or input.
#include <sys/stat.h>

#include <cstdio>

#include "admin_session.h"
#include "batch_commands.h"
#include "batch_summary.h"
#include "byte_files.h"
#include "certificate_text.h"
#include "help_text.h"
#include "library_session.h"
#include "subcommands.h"
#include "temporary_folder.h"
#include "token_containers.h"
#include "tool_errors.h"
#include "utf_text.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

// The container's certificate as the library writes it, read back from a private file.
X509Pointer CertificateFromToken(const ParsedArguments& parsed, const std::string& name, const SecretText* pin) {
  const std::u16string wideName = Utf8ToUtf16OrUsageError(name, "the container name");
  const TemporaryFolder folder;
  const std::string path = folder.File("certificate");
  const std::u16string widePath = Utf8ToUtf16OrUsageError(path, "the temporary path");
  if (pin != nullptr) {
    StartLibrary(parsed, *pin);
  } else {
    StartLibrary(parsed);
  }
  CheckExport(GetCertificate(wideName.c_str(), widePath.c_str()));
  X509Pointer certificate = ParseCertificate(ReadWholeFile(path, "the certificate"));
  if (!certificate) throw ToolFailure("the certificate of container " + name + " cannot be decoded");
  return certificate;
}

int GetCertificateCommand(Arguments arguments) {
  const ParsedArguments parsed(arguments, {{"der", false}});
  if (parsed.Has("help")) return PrintHelp("cert get");
  parsed.ExpectPositional(2, "zt cert get NAME FILE|-");
  const std::string& name = parsed.Positional()[0];
  const std::string& file = parsed.Positional()[1];
  Utf8ToUtf16OrUsageError(file, "the output path");
  const X509Pointer certificate = CertificateFromToken(parsed, name, nullptr);
  WriteWholeFile(file, parsed.Has("der") ? DerBytes(certificate.get()) : PemText(certificate.get()));
  if (file != "-") std::printf("%s\n", file.c_str());
  return kExitSuccess;
}

bool IsReadableFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

int ShowCertificateCommand(Arguments arguments) {
  const ParsedArguments parsed(arguments, {});
  if (parsed.Has("help")) return PrintHelp("cert show");
  parsed.ExpectPositional(1, "zt cert show NAME|FILE|-");
  const std::string& source = parsed.Positional()[0];
  if (source == "-" && parsed.Value("pin-file") == "-") {
    throw UsageError("standard input cannot carry both the certificate and the PIN");
  }
  // The PIN is read once: the library reads a container's certificate, and PKCS#11 finds
  // the container whose key it carries.
  ApplyModuleOption(parsed);
  const SecretText pin = UserPin(parsed, PromptTokenLabel(parsed));
  // A file of that name wins; anything else names a container.
  X509Pointer certificate;
  if (source == "-" || IsReadableFile(source)) {
    certificate = ParseCertificate(ReadWholeFile(source, "the certificate"));
    if (!certificate) throw UsageError(source + " holds no certificate (DER, base64 or PEM)");
  } else {
    certificate = CertificateFromToken(parsed, source, &pin);
  }
  const CertificateSummary summary = Summarise(certificate.get());
  // The certificate's own fields are shown whatever the token says; the container is
  // "unknown" with the reason when the token cannot be read.
  std::string container = "none on the token";
  try {
    UserWork work(parsed, &pin);
    for (const auto& candidate : ListContainers(work.Functions(), work.session.Handle())) {
      if (!summary.publicKey.empty() && candidate.publicKey == summary.publicKey) container = candidate.name;
    }
  } catch (const CodeFailure& failure) {
    container = "unknown (" + BatchSummary::CodeOutcome(failure.Code()) + ")";
  } catch (const ToolFailure& failure) {
    container = std::string("unknown (") + failure.what() + ")";
  }
  std::printf("subject:       %s\n", summary.subject.c_str());
  std::printf("issuer:        %s\n", summary.issuer.c_str());
  std::printf("serial:        %s\n", summary.serial.c_str());
  std::printf("valid from:    %s\n", summary.notBefore.c_str());
  std::printf("valid until:   %s\n", summary.notAfter.c_str());
  std::printf("key algorithm: %s\n", summary.keyAlgorithm.c_str());
  std::printf("container:     %s\n", container.c_str());
  return kExitSuccess;
}

int InstallCertificateCommand(Arguments arguments) {
  const ParsedArguments parsed(arguments, {});
  if (parsed.Has("help")) return PrintHelp("cert install");
  parsed.ExpectPositional(2, "zt cert install FILE|- NAME");
  const std::string& file = parsed.Positional()[0];
  const std::string& name = parsed.Positional()[1];
  const std::u16string wideName = Utf8ToUtf16OrUsageError(name, "the container name");
  std::optional<TemporaryFolder> folder;
  std::string path = file;
  if (file == "-") {
    if (parsed.Value("pin-file") == "-")
      throw UsageError("standard input cannot carry both the certificate and the PIN");
    // The library reads certificates from files: standard input goes to a private one.
    const std::string content = ReadWholeFile("-", "the certificate");
    folder.emplace();
    path = folder->File("certificate");
    WriteWholeFile(path, content);
  }
  const std::u16string widePath = Utf8ToUtf16OrUsageError(path, "the certificate path");
  StartLibrary(parsed);
  CheckExport(SetCertificateToContainer(widePath.c_str(), wideName.c_str()));
  std::printf("%s\n", name.c_str());
  return kExitSuccess;
}

}  // namespace

int RunCertificate(Arguments arguments) {
  const std::string_view action = ActionOf(arguments, "cert", {"get", "install", "install-batch", "show"});
  if (action.empty()) return PrintHelp("cert");
  if (action == "get") return GetCertificateCommand(arguments.subspan(1));
  if (action == "show") return ShowCertificateCommand(arguments.subspan(1));
  if (action == "install-batch") return InstallBatchCommand(arguments.subspan(1));
  return InstallCertificateCommand(arguments.subspan(1));
}

}  // namespace zt::tool
