// "Did you mean" for a mistyped option, column, field or subcommand: the nearest known
// word by edit distance, when it is near enough to be a typing slip.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zt::tool {

// " (did you mean 'WORD'?)" with the prefix before WORD (e.g. "--"), or "" when no
// candidate is within two edits (one for words of up to four letters).
std::string DidYouMean(std::string_view word, const std::vector<std::string_view>& candidates,
                       std::string_view prefix = "");

}  // namespace zt::tool
