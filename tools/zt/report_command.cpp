// zt report [--expiring DAYS] [--json]: every token of every slot of the module, each
// container with its key and its certificate's validity. It logs in only where a PIN is
// given (--pin-file, ZT_PIN, or a prompt on a terminal), since the private keys are the
// only private objects it reads: a default PIN is never tried, so that a monitoring job
// cannot use up a token's tries. One token that cannot be read or logged in to is
// reported as such, and the others still are.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "admin_module.h"
#include "admin_session.h"
#include "batch_summary.h"
#include "certificate_facts.h"
#include "certificate_text.h"
#include "gost_oid_names.h"
#include "help_text.h"
#include "json_text.h"
#include "pin_input.h"
#include "printable_text.h"
#include "subcommands.h"
#include "token_containers.h"
#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

struct CertificateReport {
  CertificateSummary summary;
  std::string commonName;
  std::optional<int64_t> secondsLeft;
};

struct ContainerReport {
  ContainerObjects objects;
  std::string parameterSetOid;
  std::optional<CertificateReport> certificate;  // null: none, or one that cannot be decoded
  bool certificateUnreadable = false;
};

struct TokenReport {
  CK_SLOT_ID slot;
  std::string label;
  std::string serial;
  bool loggedIn = false;
  bool unreadable = false;  // a failure, not only a login left out
  std::vector<std::string> notes;
  std::vector<ContainerReport> containers;
};

// A read-only session, closed on every path.
class ReadSession {
 public:
  ReadSession(CK_FUNCTION_LIST& functions, CK_SLOT_ID slot) : functions_(functions) {
    CheckRv("C_OpenSession", functions_.C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &handle_));
  }
  ~ReadSession() { functions_.C_CloseSession(handle_); }
  ReadSession(const ReadSession&) = delete;
  ReadSession& operator=(const ReadSession&) = delete;
  CK_SESSION_HANDLE Handle() const { return handle_; }

 private:
  CK_FUNCTION_LIST& functions_;
  CK_SESSION_HANDLE handle_ = 0;
};

// The PIN for a token: one read once from --pin-file or ZT_PIN serves every token; on a
// terminal each token is asked for; else none.
class ReportPins {
 public:
  explicit ReportPins(const ParsedArguments& arguments) : arguments_(arguments) {
    if (arguments.Has("pin-file") || std::getenv("ZT_PIN") != nullptr) given_ = ReadPin(UserPinSource(arguments, ""));
  }
  std::optional<SecretText> For(const std::string& label) const {
    if (given_) return SecretText(given_->Text());
    if (!isatty(STDIN_FILENO)) return std::nullopt;
    return ReadPin(UserPinSource(arguments_, label));
  }

 private:
  const ParsedArguments& arguments_;
  std::optional<SecretText> given_;
};

std::string CodeNote(const std::string& what, CK_RV rv) {
  return what + ": " + BatchSummary::CodeOutcome(static_cast<uint32_t>(rv));
}

// Logs in when a PIN is given and the token's flags allow a try without risk; the note
// says why not otherwise. True when logged in.
bool LogIn(CK_FUNCTION_LIST& functions, CK_SESSION_HANDLE session, const CK_TOKEN_INFO& info, const ReportPins& pins,
           TokenReport& report) {
  if (info.flags & CKF_USER_PIN_LOCKED) {
    report.notes.emplace_back("the user PIN is locked: private objects not read");
    report.unreadable = true;
    return false;
  }
  if (info.flags & CKF_USER_PIN_FINAL_TRY) {
    report.notes.emplace_back("one user PIN try left: not logged in, private objects not read");
    report.unreadable = true;
    return false;
  }
  const std::optional<SecretText> pin = pins.For(report.label);
  if (!pin) {
    report.notes.emplace_back("no PIN given: private objects not read");
    return false;
  }
  const CK_RV rv = functions.C_Login(session, CKU_USER, Utf8(*pin), pin->Text().size());
  if (rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN) return true;
  report.notes.push_back(CodeNote("login failed, private objects not read", rv));
  report.unreadable = true;
  return false;
}

ContainerReport DescribeContainer(ContainerObjects objects, std::time_t now) {
  ContainerReport container{std::move(objects), "", std::nullopt, false};
  container.parameterSetOid = OidTextOfDer(container.objects.parameterSet);
  if (container.objects.certificate) {
    if (X509Pointer certificate = ParseCertificate(*container.objects.certificate)) {
      container.certificate = CertificateReport{Summarise(certificate.get()), CommonName(certificate.get()),
                                                SecondsUntilNotAfter(certificate.get(), now)};
    } else {
      container.certificateUnreadable = true;
    }
  }
  return container;
}

TokenReport ReadToken(CK_FUNCTION_LIST& functions, CK_SLOT_ID slot, const CK_TOKEN_INFO& info, const ReportPins& pins,
                      std::time_t now) {
  TokenReport report{slot, FieldText(info.label), FieldText(info.serialNumber), false, false, {}, {}};
  try {
    const ReadSession session(functions, slot);
    report.loggedIn = LogIn(functions, session.Handle(), info, pins, report);
    std::vector<ContainerObjects> objects;
    try {
      objects = ListContainerObjects(functions, session.Handle());
    } catch (...) {
      if (report.loggedIn) functions.C_Logout(session.Handle());
      throw;
    }
    if (report.loggedIn) functions.C_Logout(session.Handle());
    for (ContainerObjects& container : objects)
      report.containers.push_back(DescribeContainer(std::move(container), now));
  } catch (const CodeFailure& failure) {
    report.notes.push_back(CodeNote("cannot be read", failure.Code()));
    report.unreadable = true;
  } catch (const UsageError& error) {
    report.notes.push_back(std::string("not logged in: ") + error.what());
    report.unreadable = true;
  } catch (const ToolFailure& failure) {
    report.notes.push_back(std::string("cannot be read: ") + failure.what());
    report.unreadable = true;
  }
  return report;
}

bool ExpiresWithin(const ContainerReport& container, std::optional<int64_t> days) {
  if (!days) return true;
  return container.certificate && container.certificate->secondsLeft &&
         *container.certificate->secondsLeft <= *days * kSecondsPerDay;
}

// Days left, a part of a day counting as one (a certificate valid for one more hour has
// 1 day left); 0 at the end, negative once expired.
int64_t DaysLeft(int64_t seconds) {
  return seconds >= 0 ? (seconds + kSecondsPerDay - 1) / kSecondsPerDay : -((-seconds) / kSecondsPerDay);
}

std::string KeyText(const ContainerReport& container) {
  if (container.objects.keyAlgorithm.empty()) return "none (a certificate without keys)";
  std::string text = container.objects.keyAlgorithm;
  if (!container.parameterSetOid.empty()) {
    text += ", " + NameOfOid(container.parameterSetOid) + " (" + container.parameterSetOid + ")";
  }
  if (!container.objects.privateKey) text += container.objects.publicKey ? "; private key not seen" : "";
  return text;
}

std::string ValidityText(const CertificateReport& certificate) {
  std::string text = certificate.summary.notBefore + " to " + certificate.summary.notAfter;
  if (!certificate.secondsLeft) return text;
  const int64_t days = DaysLeft(*certificate.secondsLeft);
  if (*certificate.secondsLeft < 0) return text + " (expired)";
  return text + " (" + std::to_string(days) + (days == 1 ? " day" : " days") + " left)";
}

void PrintToken(const TokenReport& token, const std::vector<const ContainerReport*>& containers) {
  std::printf("token \"%s\" serial %s (slot %lu)\n", PrintableText(token.label).c_str(),
              PrintableText(token.serial).c_str(), static_cast<unsigned long>(token.slot));
  for (const std::string& note : token.notes) std::printf("  note: %s\n", note.c_str());
  if (containers.empty()) std::printf("  no containers\n");
  for (const ContainerReport* container : containers) {
    std::printf("  container %s\n", PrintableText(container->objects.name).c_str());
    std::printf("    key:          %s\n", KeyText(*container).c_str());
    if (container->certificateUnreadable) {
      std::printf("    certificate:  cannot be decoded\n");
    } else if (!container->certificate) {
      std::printf("    certificate:  none\n");
    } else {
      const CertificateReport& certificate = *container->certificate;
      std::printf("    certificate:  %s\n", PrintableText(certificate.commonName).c_str());
      std::printf("    serial:       %s\n", certificate.summary.serial.c_str());
      std::printf("    issuer:       %s\n", certificate.summary.issuer.c_str());
      std::printf("    valid:        %s\n", ValidityText(certificate).c_str());
    }
  }
}

std::string NullOr(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

std::string ContainerJson(const ContainerReport& container, bool loggedIn) {
  JsonObject object;
  object.AddText("name", container.objects.name)
      .Add("private_key",
           loggedIn || container.objects.privateKey ? (container.objects.privateKey ? "true" : "false") : "null")
      .AddBool("public_key", container.objects.publicKey)
      .Add("key_algorithm", NullOr(container.objects.keyAlgorithm))
      .Add("parameter_set", NullOr(container.parameterSetOid))
      .Add("parameter_set_name",
           container.parameterSetOid.empty() ? "null" : JsonString(NameOfOid(container.parameterSetOid)));
  if (!container.certificate) {
    object.AddBool("certificate_unreadable", container.certificateUnreadable);
    return object.Add("certificate", "null").Text();
  }
  const CertificateReport& certificate = *container.certificate;
  JsonObject details;
  details.AddText("common_name", certificate.commonName)
      .AddText("subject", certificate.summary.subject)
      .AddText("serial", certificate.summary.serial)
      .AddText("issuer", certificate.summary.issuer)
      .AddText("not_before", Iso8601(certificate.summary.notBefore))
      .AddText("not_after", Iso8601(certificate.summary.notAfter))
      .Add("days_left", certificate.secondsLeft ? std::to_string(DaysLeft(*certificate.secondsLeft)) : "null")
      .AddBool("expired", certificate.secondsLeft && *certificate.secondsLeft < 0);
  object.AddBool("certificate_unreadable", false);
  return object.Add("certificate", details.Text()).Text();
}

std::string TokenJson(const TokenReport& token, const std::vector<const ContainerReport*>& containers) {
  std::vector<std::string> notes;
  notes.reserve(token.notes.size());
  for (const std::string& note : token.notes) notes.push_back(JsonString(note));
  std::vector<std::string> items;
  items.reserve(containers.size());
  for (const ContainerReport* container : containers) items.push_back(ContainerJson(*container, token.loggedIn));
  return JsonObject()
      .Add("slot", std::to_string(token.slot))
      .AddText("label", token.label)
      .AddText("serial", token.serial)
      .AddBool("logged_in", token.loggedIn)
      .Add("notes", JsonArray(notes))
      .Add("containers", JsonArray(items))
      .Text();
}

std::optional<int64_t> ExpiringDays(const ParsedArguments& parsed) {
  const auto value = parsed.Value("expiring");
  if (!value) return std::nullopt;
  return DaysOfOption("expiring", *value);
}

// The report of the token in the slot; nullopt for an empty slot, a token that is not
// initialised (the software token's free slot holds one) or one not chosen.
std::optional<TokenReport> ReportOfSlot(CK_FUNCTION_LIST& functions, CK_SLOT_ID slot, const std::string& chosen,
                                        const ReportPins& pins, std::time_t now) {
  CK_SLOT_INFO slotInfo{};
  if (functions.C_GetSlotInfo(slot, &slotInfo) != CKR_OK || !(slotInfo.flags & CKF_TOKEN_PRESENT)) return std::nullopt;
  CK_TOKEN_INFO info{};
  if (const CK_RV rv = functions.C_GetTokenInfo(slot, &info); rv != CKR_OK) {
    if (!chosen.empty()) return std::nullopt;
    TokenReport token{slot, "", "", false, true, {}, {}};
    token.notes.push_back(CodeNote("the token cannot be read", rv));
    return token;
  }
  if (!(info.flags & CKF_TOKEN_INITIALIZED) || !IsChosen(info, chosen)) return std::nullopt;
  return ReadToken(functions, slot, info, pins, now);
}

}  // namespace

int RunReport(Arguments arguments) {
  const ParsedArguments parsed(arguments, {{"expiring", true}, {"json", false}});
  if (parsed.Has("help")) return PrintHelp("report");
  parsed.ExpectPositional(0, "zt report [--expiring DAYS] [--json]");
  const std::optional<int64_t> days = ExpiringDays(parsed);
  const ReportPins pins(parsed);
  const std::string chosen = ChosenTokenText(parsed);
  const AdminModule module(parsed);
  const std::time_t now = std::time(nullptr);
  std::vector<std::string> json;
  bool anyExpiring = false;
  bool first = true;
  for (const CK_SLOT_ID slot : module.Slots()) {
    const std::optional<TokenReport> token = ReportOfSlot(module.Functions(), slot, chosen, pins, now);
    if (!token) continue;
    std::vector<const ContainerReport*> shown;
    for (const ContainerReport& container : token->containers) {
      if (ExpiresWithin(container, days)) shown.push_back(&container);
    }
    anyExpiring = anyExpiring || (days && !shown.empty());
    // With --expiring a token is shown for what expires, or when it could not be read.
    if (days && shown.empty() && !token->unreadable) continue;
    if (parsed.Has("json")) {
      json.push_back(TokenJson(*token, shown));
    } else {
      if (!first) std::printf("\n");
      PrintToken(*token, shown);
    }
    first = false;
  }
  if (parsed.Has("json")) std::printf("%s\n", JsonArray(json).c_str());
  return anyExpiring ? kExitFailure : kExitSuccess;
}

}  // namespace zt::tool
