// ConvertFromBase64: plain base64 first, then base64 inside PEM armour with any label.
//
// The armour is located here rather than by OpenSSL's PEM reader because that reader
// needs a line break after the BEGIN line, and the library's own certificate form has
// none; the base64 itself is decoded by OpenSSL once the text has been checked.
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "convert/conversions.h"
#include "runtime/allocation_registry.h"

namespace zt {
namespace {

using DecodeContext = std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)>;

bool IsSkippedSpace(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

bool IsBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The base64 characters without the skipped spaces, or nothing when another character
// appears or the padding is malformed (padding is required: whole groups of four).
std::optional<std::string> CompactBase64(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (IsSkippedSpace(c)) continue;
    if (!IsBase64Letter(c) && c != '=') return std::nullopt;
    compact += c;
  }
  if (compact.empty() || compact.size() % 4 != 0) return std::nullopt;
  std::size_t padding = compact.size() - (compact.find_last_not_of('=') + 1);
  if (padding > 2) return std::nullopt;
  std::size_t firstPadding = compact.find('=');
  if (firstPadding != std::string::npos && firstPadding != compact.size() - padding) return std::nullopt;
  return compact;
}

std::optional<std::string> DecodePlainBase64(std::string_view text) {
  std::optional<std::string> compact = CompactBase64(text);
  if (!compact) return std::nullopt;
  DecodeContext context(EVP_ENCODE_CTX_new(), &EVP_ENCODE_CTX_free);
  if (!context) throw std::bad_alloc();
  EVP_DecodeInit(context.get());
  std::string decoded(compact->size() / 4 * 3 + 3, '\0');
  auto* out = reinterpret_cast<unsigned char*>(decoded.data());
  std::size_t written = 0;
  // OpenSSL counts in int: feed the text in pieces of whole groups.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  for (std::size_t offset = 0; offset < compact->size(); offset += kPiece) {
    std::size_t pieceSize = std::min(kPiece, compact->size() - offset);
    int produced = 0;
    if (EVP_DecodeUpdate(context.get(), out + written, &produced,
                         reinterpret_cast<const unsigned char*>(compact->data() + offset),
                         static_cast<int>(pieceSize)) < 0) {
      return std::nullopt;
    }
    written += static_cast<std::size_t>(produced);
  }
  int produced = 0;
  if (EVP_DecodeFinal(context.get(), out + written, &produced) < 0) return std::nullopt;
  written += static_cast<std::size_t>(produced);
  if (written == 0) return std::nullopt;
  decoded.resize(written);
  return decoded;
}

// The text between "-----BEGIN <label>-----" and "-----END <label>-----" (RFC 7468);
// text before the BEGIN line and after the END line is ignored.
std::optional<std::string_view> ArmouredBody(std::string_view text) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  constexpr std::string_view kDashes = "-----";
  std::size_t begin = text.find(kBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  std::size_t labelStart = begin + kBegin.size();
  std::size_t labelEnd = text.find(kDashes, labelStart);
  if (labelEnd == std::string_view::npos) return std::nullopt;
  std::string_view label = text.substr(labelStart, labelEnd - labelStart);
  if (label.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  std::size_t bodyStart = labelEnd + kDashes.size();
  std::string endLine = "-----END " + std::string(label) + "-----";
  std::size_t end = text.find(endLine, bodyStart);
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(bodyStart, end - bodyStart);
}

}  // namespace

TrackedArray<uint8_t> ConvertFromBase64(const uint8_t* text, uint32_t textLength, uint32_t* decodedLength) {
  if (text == nullptr || decodedLength == nullptr) return nullptr;
  const char* characters = reinterpret_cast<const char*>(text);
  std::string_view whole(characters, textLength != 0 ? textLength : std::strlen(characters));
  *decodedLength = 0;

  std::optional<std::string> decoded = DecodePlainBase64(whole);
  if (!decoded) {
    std::optional<std::string_view> body = ArmouredBody(whole);
    if (body) decoded = DecodePlainBase64(*body);
  }
  if (!decoded) return nullptr;

  TrackedArray<uint8_t> block = NewBytes(decoded->size(), "ConvertFromBase64_BYTE*_ULONG*_ULONG_BYTE");
  std::copy(decoded->begin(), decoded->end(), block.get());
  *decodedLength = static_cast<uint32_t>(decoded->size());
  return block;
}

}  // namespace zt
