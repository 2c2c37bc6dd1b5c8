// Token labels as PKCS#11 carries them: a fixed-width field of UTF-8, blank-padded and
// never NUL-terminated.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zt::loader {

constexpr std::size_t kTokenLabelSize = 32;

// The label cut to width bytes and padded with blanks to exactly width.
std::string PaddedLabel(std::string_view label, std::size_t width = kTokenLabelSize);

}  // namespace zt::loader
