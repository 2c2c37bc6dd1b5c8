// zt dump: Test, every object of the token on standard output; with --json the same
// objects as one JSON array, read from what Test printed into a private file.
#include <fcntl.h>
#include <p11-kit/pkcs11.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

#include "admin_session.h"
#include "help_text.h"
#include "input_files.h"
#include "json_text.h"
#include "library_session.h"
#include "subcommands.h"
#include "temporary_folder.h"
#include "token_containers.h"
#include "tool_errors.h"
#include "translation.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

// Test reports only through the last error code, which Init left at 0. An attribute the
// token will not reveal (a private key's value, one its key type lacks) is left out of
// the dump and is no failure; any other code is (a refused login, a failed search).
void CheckTestResult() {
  const uint32_t code = GetErrorCode();
  if (code != 0 && code != CKR_ATTRIBUTE_SENSITIVE && code != CKR_ATTRIBUTE_TYPE_INVALID) throw CodeFailure(code);
}

// Standard output goes to the file for the object's lifetime (the library prints the dump
// with stdio; its log line goes to standard error in zt).
class OutputToFile {
 public:
  explicit OutputToFile(const std::string& path) {
    std::fflush(stdout);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    saved_ = dup(STDOUT_FILENO);
    if (file < 0 || saved_ < 0 || dup2(file, STDOUT_FILENO) < 0) {
      if (file >= 0) close(file);
      throw ToolFailure(TrFormat("cannot capture the dump in %s", path.c_str()));
    }
    close(file);
  }
  ~OutputToFile() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  OutputToFile(const OutputToFile&) = delete;
  OutputToFile& operator=(const OutputToFile&) = delete;

 private:
  int saved_ = -1;
};

// A dump of a large token is megabytes of short lines: written to a file or a pipe, they
// leave in large blocks instead of one system call per 4 KiB. A terminal keeps its own
// buffering. Called before anything is printed.
void BufferLargeOutput() {
  static char buffer[64 * 1024];
  if (isatty(STDOUT_FILENO) == 0) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

// The attributes of type CK_BBOOL: the dump shows them as TRUE/FALSE or as a number.
constexpr std::array<std::string_view, 22> kBooleanAttributes = {
    "CKA_ALWAYS_AUTHENTICATE",
    "CKA_ALWAYS_SENSITIVE",
    "CKA_COPYABLE",
    "CKA_DECRYPT",
    "CKA_DERIVE",
    "CKA_DESTROYABLE",
    "CKA_ENCRYPT",
    "CKA_EXTRACTABLE",
    "CKA_LOCAL",
    "CKA_MODIFIABLE",
    "CKA_NEVER_EXTRACTABLE",
    "CKA_PRIVATE",
    "CKA_SENSITIVE",
    "CKA_SIGN",
    "CKA_SIGN_RECOVER",
    "CKA_TOKEN",
    "CKA_TRUSTED",
    "CKA_UNWRAP",
    "CKA_VERIFY",
    "CKA_VERIFY_RECOVER",
    "CKA_WRAP",
    "CKA_WRAP_WITH_TRUSTED",
};

// The number of a "0x..." value, or nullopt.
std::optional<unsigned long long> DumpNumber(const std::string& value) {
  if (value.size() < 3 || value.size() > 18 || !value.starts_with("0x")) return std::nullopt;
  if (value.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) return std::nullopt;
  return std::strtoull(value.c_str() + 2, nullptr, 16);
}

// The value as JSON: booleans for CK_BBOOL attributes, numbers for the dump's "0x..."
// numbers, null for UNDEFINED (an empty or unavailable value), text for the rest.
std::string ValueJson(const std::string& type, const std::string& value) {
  if (value == "UNDEFINED") return "null";
  const auto number = DumpNumber(value);
  if (std::ranges::find(kBooleanAttributes, type) != kBooleanAttributes.end()) {
    if (value == "TRUE" || value == "FALSE") return value == "TRUE" ? "true" : "false";
    if (number) return *number != 0 ? "true" : "false";
  }
  if (number) return std::to_string(*number);
  return JsonString(value);
}

std::string HexText(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char byte : bytes) {
    text += kDigits[static_cast<unsigned char>(byte) >> 4];
    text += kDigits[static_cast<unsigned char>(byte) & 0xf];
  }
  return text;
}

// [{"class": "CKO_...", "attributes": [{"type": "CKA_...", "value": ...}, ...]}, ...]; a
// private key also gets its CKA_LABEL (which the dump leaves out), from the labels by
// CKA_ID in hexadecimal.
std::string DumpJson(const std::string& dump, const std::map<std::string, std::string>& privateKeyLabels) {
  std::vector<std::string> objects;
  std::string objectClass;
  std::string objectId;
  std::vector<std::string> attributes;
  auto finish = [&] {
    if (objectClass.empty()) return;
    const auto label = privateKeyLabels.find(objectId);
    if (objectClass == "CKO_PRIVATE_KEY" && label != privateKeyLabels.end()) {
      attributes.push_back(JsonObject().AddText("type", "CKA_LABEL").AddText("value", label->second).Text());
    }
    objects.push_back(JsonObject().AddText("class", objectClass).Add("attributes", JsonArray(attributes)).Text());
    attributes.clear();
    objectId.clear();
  };
  std::istringstream lines(dump);
  std::string line;
  constexpr std::string_view kObject = "Object: ";
  constexpr std::string_view kAttribute = "Attribute: ";
  constexpr std::string_view kValue = " Value: ";
  while (std::getline(lines, line)) {
    if (line.starts_with(kObject)) {
      finish();
      objectClass = line.substr(kObject.size());
    } else if (line.starts_with(kAttribute) && !objectClass.empty()) {
      const auto value = line.find(kValue, kAttribute.size());
      if (value == std::string::npos) continue;
      const std::string type = line.substr(kAttribute.size(), value - kAttribute.size());
      const std::string text = line.substr(value + kValue.size());
      if (type == "CKA_ID") objectId = text;
      attributes.push_back(JsonObject().AddText("type", type).Add("value", ValueJson(type, text)).Text());
    }
  }
  finish();
  return JsonArray(objects);
}

// The private keys' labels by CKA_ID in hexadecimal, as the dump writes the ID; none when
// the token cannot be read (the dump itself has been made).
std::map<std::string, std::string> LabelsByHexId(const ParsedArguments& parsed, const SecretText& pin) {
  std::map<std::string, std::string> labels;
  try {
    UserWork work(parsed, &pin);
    for (auto& [id, label] : PrivateKeyLabels(work.Functions(), work.session.Handle())) {
      labels.emplace(HexText(id), std::move(label));
    }
  } catch (const std::exception&) {
    labels.clear();
  }
  return labels;
}

// The dump is zt's own temporary file, as large as the token's objects make it.
constexpr std::size_t kDumpFileLimit = std::size_t{1} << 30;

}  // namespace

int RunDump(Arguments arguments) {
  const ParsedArguments parsed(arguments, {{"json", false}});
  if (parsed.Has("help")) return PrintHelp("dump");
  parsed.ExpectPositional(0, "zt dump [--json]");
  if (!parsed.Has("json")) {
    StartLibrary(parsed);
    BufferLargeOutput();
    Test();
    std::fflush(stdout);
    CheckTestResult();
    return kExitSuccess;
  }
  // The PIN is read once, for the library and for the private keys' labels.
  ApplyModuleOption(parsed);
  const SecretText pin = UserPin(parsed, PromptTokenLabel(parsed));
  StartLibrary(parsed, pin);
  const TemporaryFolder folder;
  const std::string path = folder.File("dump");
  {
    const OutputToFile capture(path);
    Test();
  }
  CheckTestResult();
  const std::string dump = ReadRegularFile(path, Tr("the dump"), kDumpFileLimit);
  std::printf("%s\n", DumpJson(dump, LabelsByHexId(parsed, pin)).c_str());
  return kExitSuccess;
}

}  // namespace zt::tool
