// UTF-8 <-> UTF-16 conversion for the tool; the encoding to UTF-8 is the library's own
// (runtime/utf8_encoding.h).
#include "utf_text.h"

#include "runtime/utf8_encoding.h"
#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::size_t Utf8SequenceLength(unsigned char first) {
  if (first < 0x80) return 1;
  if (first >= 0xC2 && first <= 0xDF) return 2;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  if (first >= 0xF0 && first <= 0xF4) return 4;
  return 0;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto first = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8SequenceLength(first);
    if (length == 0 || i + length > text.size()) return std::nullopt;
    char32_t code = length == 1 ? first : first & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (!IsContinuation(next)) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong three- and four-byte forms, surrogates and values beyond U+10FFFF
    // (two-byte overlong forms are excluded by Utf8SequenceLength already).
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || (code >= 0xD800 && code <= 0xDFFF) ||
        code > 0x10FFFF) {
      return std::nullopt;
    }
    if (code < 0x10000) {
      out += static_cast<char16_t>(code);
    } else {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
    i += length;
  }
  return out;
}

std::u16string Utf8ToUtf16OrUsageError(std::string_view text, const std::string& what) {
  auto converted = Utf8ToUtf16(text);
  if (!converted) throw UsageError(TrFormat("%s is not valid UTF-8", what.c_str()));
  // The exports take zero-terminated texts: a NUL would cut the text short unseen.
  if (text.find('\0') != std::string_view::npos) throw UsageError(TrFormat("%s holds a NUL byte", what.c_str()));
  return std::move(*converted);
}

std::string Utf16ToUtf8(const char16_t* text) { return text == nullptr ? std::string() : EncodeUtf8(text); }

}  // namespace zt::tool
