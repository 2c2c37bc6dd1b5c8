// zt dump: Test, every object of the token on standard output; with --json the same
// objects as one JSON array, read from what Test printed into a private file.
#include <fcntl.h>
#include <p11-kit/pkcs11.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "byte_files.h"
#include "help_text.h"
#include "json_text.h"
#include "library_session.h"
#include "subcommands.h"
#include "temporary_folder.h"
#include "tool_errors.h"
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
      throw ToolFailure("cannot capture the dump in " + path);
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

// [{"class": "CKO_...", "attributes": [{"type": "CKA_...", "value": "..."}, ...]}, ...]
std::string DumpJson(const std::string& dump) {
  std::vector<std::string> objects;
  std::string objectClass;
  std::vector<std::string> attributes;
  auto finish = [&] {
    if (objectClass.empty()) return;
    objects.push_back(JsonObject().AddText("class", objectClass).Add("attributes", JsonArray(attributes)).Text());
    attributes.clear();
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
      attributes.push_back(JsonObject()
                               .AddText("type", line.substr(kAttribute.size(), value - kAttribute.size()))
                               .AddText("value", line.substr(value + kValue.size()))
                               .Text());
    }
  }
  finish();
  return JsonArray(objects);
}

}  // namespace

int RunDump(Arguments arguments) {
  const ParsedArguments parsed(arguments, {{"json", false}});
  if (parsed.Has("help")) return PrintHelp("dump");
  parsed.ExpectPositional(0, "zt dump [--json]");
  StartLibrary(parsed);
  if (!parsed.Has("json")) {
    BufferLargeOutput();
    Test();
    std::fflush(stdout);
    CheckTestResult();
    return kExitSuccess;
  }
  const TemporaryFolder folder;
  const std::string path = folder.File("dump");
  {
    const OutputToFile capture(path);
    Test();
  }
  CheckTestResult();
  std::printf("%s\n", DumpJson(ReadWholeFile(path, "the dump")).c_str());
  return kExitSuccess;
}

}  // namespace zt::tool
