// UTF-8 <-> UTF-16 for the exports' texts: the command line is UTF-8, the exports
// take and give zero-terminated UTF-16.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zt::tool {

// The length of the UTF-8 sequence that starts with the byte, 0 for a byte no sequence
// starts with (a continuation byte, C0, C1, F5 to FF).
std::size_t Utf8SequenceLength(unsigned char first);

// Null when the text is not well-formed UTF-8 (overlong forms, surrogates, values
// above U+10FFFF, truncated or stray continuation bytes are all refused).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// The same, raising a UsageError "<what> is not valid UTF-8" instead, or "<what> holds
// a NUL byte" for a text the exports would see cut short.
std::u16string Utf8ToUtf16OrUsageError(std::string_view text, const std::string& what);

// Zero-terminated UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD. Null gives "".
std::string Utf16ToUtf8(const char16_t* text);

}  // namespace zt::tool
