// Reading PINs from files, the environment and the terminal.
#include "pin_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

void DropLineEnd(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

// Turns terminal echo off for its lifetime.
class EchoOff {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// An empty answer is refused rather than taken for a default: whether the token still
// has its default PIN can only be learnt by trying it, and a wrong try counts towards
// locking the PIN.
SecretText PromptPin(const std::string& prompt) {
  std::string line;
  {
    // Echo goes off before the prompt shows, so nothing typed after it is ever echoed.
    EchoOff echoOff;
    std::fprintf(stderr, "%s: ", prompt.c_str());
    std::fflush(stderr);
    std::getline(std::cin, line);
  }
  std::fputc('\n', stderr);
  DropLineEnd(line);
  SecretText pin(std::move(line));
  WipeText(line);
  if (pin.Text().empty()) throw UsageError(Tr("no PIN entered"));
  return pin;
}

}  // namespace

SecretText ReadPinFile(const std::string& path, const std::string& option) {
  const bool standardInput = path == "-";
  // Opened without waiting (a FIFO with no writer would block the open itself), and kept
  // only when it is a regular file.
  const int descriptor =
      standardInput ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0)
    throw UsageError(TrFormat("%s: cannot read %s: %s", option.c_str(), path.c_str(), std::strerror(errno)));
  struct stat status {};
  if (!standardInput && (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
                         fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0)) {
    close(descriptor);
    throw UsageError(TrFormat("%s: cannot read %s: %s", option.c_str(), path.c_str(), Tr("not a regular file")));
  }
  // Only the first line counts; a PIN longer than the limit is refused rather than cut.
  constexpr std::size_t kLimit = 1024;
  std::string line;
  char byte = 0;
  bool failed = false;
  for (;;) {
    const ssize_t got = read(descriptor, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    if (got <= 0 || byte == '\n') break;
    if (line.size() == kLimit) {
      failed = true;
      break;
    }
    line += byte;
  }
  close(descriptor);
  byte = 0;
  if (failed) {
    WipeText(line);
    throw UsageError(TrFormat("%s: cannot read a PIN from %s", option.c_str(), path.c_str()));
  }
  DropLineEnd(line);
  // An empty or blank line is no PIN: sent to the token it would count as a wrong one.
  if (line.find_first_not_of(" \t") == std::string::npos) {
    WipeText(line);
    throw UsageError(TrFormat("%s: %s holds no PIN (its first line is empty or blank)", option.c_str(), path.c_str()));
  }
  SecretText pin(std::move(line));
  WipeText(line);
  return pin;
}

std::optional<SecretText> ReadPin(const PinSource& source) {
  if (!source.file.empty()) return ReadPinFile(source.file, source.fileOption);
  if (const char* value = std::getenv(source.environment)) return SecretText(value);
  if (isatty(STDIN_FILENO)) return PromptPin(source.prompt);
  return std::nullopt;
}

std::optional<SecretText> ReadNewPin(const PinSource& source) {
  if (!source.file.empty() || std::getenv(source.environment) != nullptr || !isatty(STDIN_FILENO)) {
    return ReadPin(source);
  }
  SecretText first = PromptPin(source.prompt);
  const SecretText second = PromptPin(TrFormat("%s, once more", source.prompt.c_str()));
  if (first.Text() != second.Text()) throw UsageError(Tr("the two PINs entered differ"));
  return first;
}

PinSource UserPinSource(const ParsedArguments& arguments, const std::string& tokenLabel) {
  return {"--pin-file", arguments.Value("pin-file").value_or(""), "ZT_PIN",
          tokenLabel.empty() ? std::string(Tr("User PIN")) : TrFormat("User PIN of token \"%s\"", tokenLabel.c_str())};
}

}  // namespace zt::tool
