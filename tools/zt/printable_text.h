// Names and texts from the token or from files (container names, file names, CSV values)
// as zt prints them to a terminal or a summary: control characters (C0, DEL and C1) and
// bytes that are not UTF-8 become \xHH, so that no such text moves the cursor, sends a
// terminal sequence or starts a line of its own. Everything else stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace zt::tool {

std::string PrintableText(std::string_view text);

}  // namespace zt::tool
