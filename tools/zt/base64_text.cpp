// Base64 decoding through OpenSSL.
#include "base64_text.h"

#include <openssl/evp.h>

#include <cstddef>

namespace zt::tool {

// EVP_DecodeBlock yields three bytes for every four characters and counts '=' as zero bits, so the
// padding is subtracted afterwards: "TQ==" gives length 3, less 2 for the padding, leaving one
// byte.
std::string DecodeBase64(const std::string& body) {
  if (body.empty() || body.size() % 4 != 0) return {};
  std::string decoded(body.size() / 4 * 3, '\0');
  const int length =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                      reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size()));
  if (length < 0) return {};
  std::size_t padding = 0;
  while (padding < 2 && body[body.size() - 1 - padding] == '=') ++padding;
  decoded.resize(static_cast<std::size_t>(length) - padding);
  return decoded;
}

}  // namespace zt::tool
