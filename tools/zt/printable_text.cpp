// Escaping control characters for printing.
#include "printable_text.h"

#include "utf_text.h"

namespace zt::tool {
namespace {

// A printable character of more than one byte: well-formed, and not a C1 control
// (U+0080 to U+009F, which some terminals take for ESC sequences).
bool PrintableSequence(std::string_view sequence) {
  if (sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
      static_cast<unsigned char>(sequence[1]) < 0xA0) {
    return false;
  }
  return Utf8ToUtf16(sequence).has_value();
}

}  // namespace

std::string PrintableText(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++at;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(byte);
    if (length > 1 && at + length <= text.size() && PrintableSequence(text.substr(at, length))) {
      out.append(text.substr(at, length));
      at += length;
      continue;
    }
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
    ++at;
  }
  return out;
}

}  // namespace zt::tool
