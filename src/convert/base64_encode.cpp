// The two base64 text forms the library writes: the request form (armour lines and
// 64-character lines, each ended by CR LF) and the one-line certificate form.
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "convert/conversions.h"
#include "runtime/allocation_registry.h"

namespace zt {
namespace {

constexpr std::size_t kRequestLineLength = 64;

// The whole base64 text of the data, without line breaks.
std::string EncodeBase64(const uint8_t* data, uint32_t length) {
  std::string encoded;
  encoded.reserve((static_cast<std::size_t>(length) + 2) / 3 * 4);
  // OpenSSL counts in int: encode in pieces of whole three-byte groups.
  constexpr std::size_t kPiece = std::size_t{3} << 20;
  std::string piece((std::min<std::size_t>(kPiece, length) + 2) / 3 * 4 + 1, '\0');
  for (std::size_t offset = 0; offset < length; offset += kPiece) {
    std::size_t pieceSize = std::min<std::size_t>(kPiece, length - offset);
    int produced =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(piece.data()), data + offset, static_cast<int>(pieceSize));
    encoded.append(piece.data(), static_cast<std::size_t>(produced));
  }
  return encoded;
}

std::string RequestForm(const std::string& base64) {
  std::string text = "-----BEGIN NEW CERTIFICATE REQUEST-----\r\n";
  for (std::size_t offset = 0; offset < base64.size(); offset += kRequestLineLength) {
    text.append(base64, offset, kRequestLineLength);
    text += "\r\n";
  }
  text += "-----END NEW CERTIFICATE REQUEST-----\r\n";
  return text;
}

std::string CertificateForm(const std::string& base64) {
  return "-----BEGIN CERTIFICATE-----" + base64 + "-----END CERTIFICATE-----";
}

// The text in a plain block with its terminator; null when there is nothing to encode,
// the text would not fit the 32-bit length, or memory runs out.
TrackedArray<char> EncodeInForm(const uint8_t* data, uint32_t length, uint32_t* textLength,
                                std::string (*form)(const std::string&)) {
  if (textLength == nullptr) return nullptr;
  *textLength = 0;
  if (data == nullptr || length == 0) return nullptr;
  try {
    std::string text = form(EncodeBase64(data, length));
    if (text.size() > UINT32_MAX) return nullptr;
    TrackedArray<char> block = NewUntrackedArray(text.size() + 1);
    std::memcpy(block.get(), text.c_str(), text.size() + 1);
    *textLength = static_cast<uint32_t>(text.size());
    return block;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

TrackedArray<char> ConvertToBase64Request(const uint8_t* data, uint32_t length, uint32_t* textLength) {
  return EncodeInForm(data, length, textLength, RequestForm);
}

TrackedArray<char> ConvertToBase64Certificate(const uint8_t* data, uint32_t length, uint32_t* textLength) {
  return EncodeInForm(data, length, textLength, CertificateForm);
}

}  // namespace zt
