// zt cert get NAME FILE (GetCertificate, converted to PEM with line breaks or DER),
// zt cert show NAME|FILE and zt cert install FILE NAME (SetCertificateToContainer): note
// the two argument orders, as in the exports. "-" is standard output or input.
#include <sys/stat.h>

#include <cstdio>

#include "admin_session.h"
#include "batch_commands.h"
#include "batch_summary.h"
#include "byte_files.h"
#include "certificate_replacement.h"
#include "certificate_text.h"
#include "failure_hints.h"
#include "help_text.h"
#include "library_session.h"
#include "output_files.h"
#include "printable_text.h"
#include "subcommands.h"
#include "temporary_folder.h"
#include "token_containers.h"
#include "tool_errors.h"
#include "translation.h"
#include "utf_text.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

// True when the container exists without its certificate: a key of that name is on the
// token. The library answers LIBR_CONTAINER_NOT_FOUND for both.
bool ContainerHasKeys(const ParsedArguments& parsed, const std::string& name, const SecretText* pin) {
  try {
    UserWork work(parsed, pin);
    return !FindContainerObjects(work.Functions(), work.session.Handle(), CKO_PRIVATE_KEY, name).empty() ||
           !FindContainerObjects(work.Functions(), work.session.Handle(), CKO_PUBLIC_KEY, name).empty();
  } catch (const std::exception&) {
    return false;
  }
}

// The container's certificate as the library writes it, read back from a private file.
X509Pointer CertificateFromToken(const ParsedArguments& parsed, const std::string& name, const SecretText* pin) {
  const std::u16string wideName = Utf8ToUtf16OrUsageError(name, Tr("the container name"));
  const TemporaryFolder folder;
  const std::string path = folder.File("certificate");
  const std::u16string widePath = Utf8ToUtf16OrUsageError(path, Tr("the temporary path"));
  if (pin != nullptr) {
    StartLibrary(parsed, *pin);
  } else {
    StartLibrary(parsed);
  }
  if (GetCertificate(wideName.c_str(), widePath.c_str()) != 1) {
    const uint32_t code = GetErrorCode();
    if (code == LIBR_CONTAINER_NOT_FOUND && ContainerHasKeys(parsed, name, pin)) {
      throw ToolFailure(
          TrFormat("container %s holds no certificate yet (zt cert install FILE %s)", name.c_str(), name.c_str()));
    }
    throw CodeFailure(code, code == LIBR_CONTAINER_NOT_FOUND ? TrFormat("Container: %s.", name.c_str()) : "");
  }
  X509Pointer certificate = ParseCertificate(ReadWholeFile(path, Tr("the certificate")));
  if (!certificate) throw ToolFailure(TrFormat("the certificate of container %s cannot be decoded", name.c_str()));
  return certificate;
}

int GetCertificateCommand(Arguments arguments) {
  const ParsedArguments parsed(arguments, {{"der", false}});
  if (parsed.Has("help")) return PrintHelp("cert get");
  parsed.ExpectPositional(2, "zt cert get NAME FILE|-");
  const std::string& name = parsed.Positional()[0];
  const std::string& file = parsed.Positional()[1];
  Utf8ToUtf16OrUsageError(file, Tr("the output path"));
  CheckOutputFolder(file, Tr("the output file"));
  if (file != "-") CheckWritableTarget(file);
  // The PIN is read once: the library reads the certificate, and PKCS#11 tells a container
  // without one from no container.
  ApplyModuleOption(parsed);
  const SecretText pin = UserPin(parsed, PromptTokenLabel(parsed));
  const X509Pointer certificate = CertificateFromToken(parsed, name, &pin);
  WriteWholeFile(file, parsed.Has("der") ? DerBytes(certificate.get()) : PemText(certificate.get()));
  if (file != "-") std::printf("%s\n", file.c_str());
  return kExitSuccess;
}

bool IsReadableFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whatever stands at the path but a folder is taken for the file, so that a FIFO or a
// device is refused as one rather than looked up as a container name.
bool NamesAFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

int ShowCertificateCommand(Arguments arguments) {
  const ParsedArguments parsed(arguments, {});
  if (parsed.Has("help")) return PrintHelp("cert show");
  parsed.ExpectPositional(1, "zt cert show NAME|FILE|-");
  const std::string& source = parsed.Positional()[0];
  if (source == "-" && parsed.Value("pin-file") == "-") {
    throw UsageError(Tr("standard input cannot carry both the certificate and the PIN"));
  }
  // The PIN is read once: the library reads a container's certificate, and PKCS#11 finds
  // the container whose key it carries.
  ApplyModuleOption(parsed);
  const SecretText pin = UserPin(parsed, PromptTokenLabel(parsed));
  // A file of that name wins; anything else names a container.
  X509Pointer certificate;
  if (source == "-" || NamesAFile(source)) {
    certificate = ParseCertificate(ReadWholeFile(source, Tr("the certificate")));
    if (!certificate) throw UsageError(TrFormat("%s holds no certificate (DER, base64 or PEM)", source.c_str()));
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
  std::printf("container:     %s\n", PrintableText(container).c_str());
  return kExitSuccess;
}

// The certificate file of cert install, read and checked before any token work: a file
// that cannot be read or holds no certificate is named, with a hint when the two
// arguments look swapped (the container name is a file, the file is not).
std::string CertificateToInstall(const std::string& file, const std::string& name) {
  const bool swapped = file != "-" && !IsReadableFile(file) && IsReadableFile(name);
  const std::string order = Tr("; the certificate file comes first: zt cert install FILE NAME");
  std::string content;
  try {
    content = ReadWholeFile(file, Tr("the certificate"));
  } catch (const UsageError& error) {
    throw UsageError(std::string(error.what()) + (swapped ? order : ""));
  }
  if (!ParseCertificate(content)) {
    throw UsageError(
        TrFormat("%s holds no certificate (DER, base64 or PEM)", file == "-" ? Tr("standard input") : file.c_str()) +
        (swapped ? order : ""));
  }
  return content;
}

// The library's description of a failed install, with what zt can tell beyond it.
CodeFailure InstallFailure(uint32_t code, const std::string& file, const std::string& name) {
  if (code == LIBR_CONTAINER_NOT_FOUND) return CodeFailure(code, TrFormat("Container: %s.", name.c_str()));
  return CodeFailure(code, FileDetail(code, file));
}

int InstallCertificateCommand(Arguments arguments) {
  const ParsedArguments parsed(arguments, {{"replace", false}});
  if (parsed.Has("help")) return PrintHelp("cert install");
  parsed.ExpectPositional(2, "zt cert install FILE|- NAME");
  const std::string& file = parsed.Positional()[0];
  const std::string& name = parsed.Positional()[1];
  const std::u16string wideName = Utf8ToUtf16OrUsageError(name, Tr("the container name"));
  if (file == "-" && parsed.Value("pin-file") == "-")
    throw UsageError(Tr("standard input cannot carry both the certificate and the PIN"));
  const std::string content = CertificateToInstall(file, name);
  std::optional<TemporaryFolder> folder;
  std::string path = file;
  if (file == "-") {
    // The library reads certificates from files: standard input goes to a private one.
    folder.emplace();
    path = folder->File("certificate");
    WriteWholeFile(path, content);
  }
  const std::u16string widePath = Utf8ToUtf16OrUsageError(path, Tr("the certificate path"));
  if (!parsed.Has("replace")) {
    StartLibrary(parsed);
    if (SetCertificateToContainer(widePath.c_str(), wideName.c_str()) != 1) {
      throw InstallFailure(GetErrorCode(), file, name);
    }
    std::printf("%s\n", name.c_str());
    return kExitSuccess;
  }
  // The PIN is read once, for setting the old certificate aside and for the library.
  ApplyModuleOption(parsed);
  const SecretText pin = UserPin(parsed, PromptTokenLabel(parsed));
  CertificatesSetAside old(parsed, pin, name);
  StartLibrary(parsed, pin);
  if (SetCertificateToContainer(widePath.c_str(), wideName.c_str()) != 1) {
    throw InstallFailure(GetErrorCode(), file, name);  // the old certificate goes back
  }
  old.Commit();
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
