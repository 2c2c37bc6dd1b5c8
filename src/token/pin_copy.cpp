// PIN copies in tracked protected blocks, wiped before release.
#include "token/pin_copy.h"

#include <openssl/crypto.h>

#include <cstring>
#include <string>

#include "runtime/allocation_registry.h"
#include "runtime/utf8_encoding.h"

namespace zt {

PinCopy::PinCopy(const char* pin, const char* label) {
  const std::size_t length = std::strlen(pin);
  pin_ = NewSecretBytes(length + 1, label);
  std::memcpy(pin_.get(), pin, length + 1);
}

PinCopy ConvertPinToUtf8(const char16_t* pin, const char* label) {
  // The encoder reserves its whole buffer at once, so wiping that buffer leaves no copy.
  std::string utf8 = pin != nullptr ? EncodeUtf8(pin) : std::string();
  PinCopy copy;
  try {
    copy = PinCopy(NewSecretBytes(utf8.size() + 1, label));
    std::memcpy(copy.Bytes(), utf8.c_str(), utf8.size() + 1);
  } catch (...) {
    OPENSSL_cleanse(utf8.data(), utf8.capacity());
    throw;
  }
  OPENSSL_cleanse(utf8.data(), utf8.capacity());
  return copy;
}

void PinCopy::Reset() noexcept {
  if (pin_ == nullptr) return;
  OPENSSL_cleanse(pin_.get(), std::strlen(Text()));
  pin_.reset();
}

}  // namespace zt
