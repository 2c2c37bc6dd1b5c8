// zt cert install-batch DIR: every regular file of the folder that holds a certificate
// (DER, base64 or PEM) is installed into the container whose public key it carries, on
// the chosen token, or with none chosen on whichever initialised token has it. The
// containers are read first through PKCS#11, then the library installs each certificate
// (SetCertificateToContainer checks the key again), token by token. A file that fits no
// container, or whose container holds another certificate, is recorded as a failure and
// the next one goes on; one whose container holds it already is skipped.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "admin_module.h"
#include "admin_session.h"
#include "batch_commands.h"
#include "batch_summary.h"
#include "byte_files.h"
#include "certificate_text.h"
#include "help_text.h"
#include "input_files.h"
#include "library_session.h"
#include "output_files.h"
#include "token_containers.h"
#include "tool_errors.h"
#include "translation.h"
#include "utf_text.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

struct Candidate {
  std::filesystem::path file;
  std::string container;  // "" when no container carries the key
  bool containerHasCertificate = false;
  bool sameCertificate = false;  // the container holds this very certificate
  std::size_t token = 0;         // in TokensToSearch
};

struct SearchedToken {
  std::string serial;  // "" for the token chosen as usual (--token, ZTCORE_TOKEN, the first)
  std::string label;
};

// With a token chosen, or one token present, that token; else every initialised token, by
// serial number, so that one run installs the certificates of several tokens.
std::vector<SearchedToken> TokensToSearch(const ParsedArguments& parsed) {
  if (!ChosenTokenText(parsed).empty()) return {{"", ""}};
  std::vector<SearchedToken> tokens;
  const AdminModule module(parsed);
  for (const CK_SLOT_ID slot : module.Slots()) {
    const auto info = TokenInfo(module.Functions(), slot);
    if (info && (info->flags & CKF_TOKEN_INITIALIZED)) {
      tokens.push_back({FieldText(info->serialNumber), FieldText(info->label)});
    }
  }
  if (tokens.size() <= 1) return {{"", ""}};
  return tokens;
}

void UseToken(const SearchedToken& token) {
  if (!token.serial.empty()) setenv("ZTCORE_TOKEN", token.serial.c_str(), 1);
}

struct FoundCertificate {
  std::filesystem::path file;
  std::string publicKey;
  std::string der;
};

// The certificates of the folder's regular files (not the summary, not hidden files), by
// file name, read before any token work: a folder without one has nothing to install.
std::vector<FoundCertificate> CertificatesIn(const std::filesystem::path& directory) {
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    // A file over the library's limit for certificates holds none it would take.
    std::error_code sizeError;
    if (entry.is_regular_file() && entry.path().filename() != "install-summary.txt" &&
        !entry.path().filename().string().starts_with(".") && entry.file_size(sizeError) <= kCertificateFileLimit) {
      files.push_back(entry.path());
    }
  }
  if (error) throw UsageError(TrFormat("cannot read the folder %s", directory.c_str()));
  std::sort(files.begin(), files.end());
  std::vector<FoundCertificate> certificates;
  for (const auto& file : files) {
    const X509Pointer certificate = ParseCertificate(ReadWholeFile(file.string(), Tr("the certificate")));
    if (certificate)
      certificates.push_back({file, Summarise(certificate.get()).publicKey, DerBytes(certificate.get())});
  }
  if (certificates.empty()) {
    throw ToolFailure(
        TrFormat("%s holds no certificate file (DER, base64 or PEM): nothing installed", directory.c_str()));
  }
  return certificates;
}

// Gives each certificate not placed yet the container of this token that carries its key.
void PlaceOnToken(const std::vector<FoundCertificate>& certificates, const std::vector<TokenContainer>& containers,
                  std::size_t token, std::vector<Candidate>& candidates) {
  for (std::size_t c = 0; c < certificates.size(); ++c) {
    Candidate& candidate = candidates[c];
    for (const auto& container : containers) {
      if (candidate.container.empty() && !certificates[c].publicKey.empty() &&
          container.publicKey == certificates[c].publicKey) {
        candidate.container = container.name;
        candidate.token = token;
        candidate.containerHasCertificate = container.certificate.has_value();
        const X509Pointer installed = container.certificate ? ParseCertificate(*container.certificate) : X509Pointer();
        candidate.sameCertificate = installed && DerBytes(installed.get()) == certificates[c].der;
      }
    }
  }
}

// The candidates of the certificates, placed on the tokens (read through PKCS#11; requests,
// the summary and other files stay untouched); the number of tokens that could not be read
// goes to unreadableTokens. With one token, its failure is the command's.
std::vector<Candidate> PlaceCertificates(const ParsedArguments& parsed, const SecretText& pin,
                                         const std::vector<SearchedToken>& tokens,
                                         const std::vector<FoundCertificate>& certificates,
                                         std::size_t& unreadableTokens) {
  std::vector<Candidate> candidates;
  candidates.reserve(certificates.size());
  for (const auto& certificate : certificates) candidates.push_back({certificate.file, "", false, false, 0});
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    UseToken(tokens[t]);
    std::vector<TokenContainer> containers;
    try {
      UserWork work(parsed, &pin);
      containers = ListContainers(work.Functions(), work.session.Handle());
    } catch (const CodeFailure& failure) {
      if (tokens.size() == 1) throw;
      // One token that cannot be read does not hide the others.
      ++unreadableTokens;
      std::fprintf(stderr, "zt: %s\n",
                   TrFormat("token \"%s\" (serial %s) not searched: %s", tokens[t].label.c_str(),
                            tokens[t].serial.c_str(), BatchSummary::CodeOutcome(failure.Code()).c_str())
                       .c_str());
      continue;
    }
    PlaceOnToken(certificates, containers, t, candidates);
  }
  return candidates;
}

}  // namespace

int InstallBatchCommand(Arguments arguments) {
  const ParsedArguments parsed(arguments, {});
  if (parsed.Has("help")) return PrintHelp("cert install-batch");
  parsed.ExpectPositional(1, "zt cert install-batch DIR");
  const std::filesystem::path directory = parsed.Positional()[0];
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error))
    throw UsageError(TrFormat("%s is not a folder", directory.c_str()));
  const std::string summaryPath = (directory / "install-summary.txt").string();
  CheckWritableTarget(summaryPath);
  const std::vector<FoundCertificate> certificates = CertificatesIn(directory);

  // The PIN is read once, for the look at the token and for the library.
  ApplyModuleOption(parsed);
  const SecretText pin = UserPin(parsed, PromptTokenLabel(parsed));
  const std::vector<SearchedToken> tokens = TokensToSearch(parsed);
  const bool severalTokens = tokens.size() > 1;
  std::size_t unreadableTokens = 0;
  std::vector<Candidate> candidates = PlaceCertificates(parsed, pin, tokens, certificates, unreadableTokens);
  // The library works on one token at a time: the certificates go in token by token.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.token < b.token; });

  BatchSummary summary(summaryPath, candidates.size());
  std::optional<std::size_t> started;
  for (const Candidate& candidate : candidates) {
    const std::string item = candidate.file.filename().string();
    summary.Progress(item);
    if (candidate.container.empty()) {
      summary.Record(
          item,
          severalTokens ? "no container on any token carries its key" : "no container on the token carries its key",
          true);
      continue;
    }
    const std::string where = severalTokens ? " on token \"" + tokens[candidate.token].label + "\"" : "";
    if (candidate.sameCertificate) {
      summary.Record(item, "skipped (container " + candidate.container + where + " already holds it)", false);
      continue;
    }
    // A certificate re-issued for the same key is no repeat of this run: the user decides.
    if (candidate.containerHasCertificate) {
      summary.Record(item,
                     "not installed: container " + candidate.container + where +
                         " holds another certificate (zt cert install --replace " + candidate.file.string() + " " +
                         candidate.container + ")",
                     true);
      continue;
    }
    const std::u16string widePath = Utf8ToUtf16OrUsageError(candidate.file.string(), Tr("the certificate path"));
    const std::u16string wideName = Utf8ToUtf16OrUsageError(candidate.container, Tr("the container name"));
    if (started != candidate.token) {
      UseToken(tokens[candidate.token]);
      StartLibrary(parsed, pin);
      started = candidate.token;
    }
    if (SetCertificateToContainer(widePath.c_str(), wideName.c_str()) != 1) {
      summary.Record(item, BatchSummary::CodeOutcome(GetErrorCode()), true);
      continue;
    }
    summary.Record(item, "installed into " + candidate.container + where, false);
  }
  return summary.Failures() == 0 && unreadableTokens == 0 ? kExitSuccess : kExitFailure;
}

}  // namespace zt::tool
