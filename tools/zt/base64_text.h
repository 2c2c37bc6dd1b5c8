// Base64 decoding for the texts zt reads (requests and certificates).
#pragma once

#include <string>

namespace zt::tool {

// The bytes that base64 characters stand for (no blanks, no armour); "" when the text is
// empty, not a whole number of four-character groups, or not base64.
std::string DecodeBase64(const std::string& body);

}  // namespace zt::tool
