// Where the tool takes PINs from: a PIN file named on the command line (its first
// line; "-" is standard input), an environment variable, or a prompt without echo when
// standard input is a terminal. None of them: no PIN, and the caller applies its default.
#pragma once

#include <optional>
#include <string>

#include "command_line.h"
#include "secret_text.h"

namespace zt::tool {

struct PinSource {
  std::string fileOption;   // e.g. "--pin-file", for messages
  std::string file;         // the option's value, "" when not given
  const char* environment;  // e.g. "ZT_PIN"
  std::string prompt;       // e.g. "User PIN of token \"T\"", without the colon
};

// The file wins over the environment, the environment over the prompt. An empty answer
// at the prompt is a UsageError (no default is offered there), and so is an unreadable file.
std::optional<SecretText> ReadPin(const PinSource& source);

// The same for a PIN being set: at the prompt it is asked twice, and two different
// answers are a UsageError.
std::optional<SecretText> ReadNewPin(const PinSource& source);

// The user PIN's sources: --pin-file, ZT_PIN, a prompt naming the token (when known).
PinSource UserPinSource(const ParsedArguments& arguments, const std::string& tokenLabel);

// The first line of the file without its line end (LF or CR LF); a UsageError when it
// is empty or holds only blanks.
SecretText ReadPinFile(const std::string& path, const std::string& option);

}  // namespace zt::tool
