// PIN copies: zero-terminated UTF-8 texts in tracked blocks of protected memory (left out
// of core dumps, locked where allowed) that are wiped before they go back, on every path.
#pragma once

#include <cstdint>
#include <utility>

#include "runtime/allocation_registry.h"

namespace zt {

// Owns one PIN copy (or any tracked zero-terminated secret) and wipes it when released.
class PinCopy {
 public:
  PinCopy() = default;
  // Copies the text with its terminator into a zero-filled block made by NewSecretBytes
  // under the label.
  PinCopy(const char* pin, const char* label);
  // Takes over a block that is already tracked in protected memory.
  explicit PinCopy(SecretArray trackedPin) : pin_(std::move(trackedPin)) {}
  ~PinCopy() { Reset(); }
  PinCopy(PinCopy&& other) noexcept = default;
  PinCopy& operator=(PinCopy&& other) noexcept {
    if (this != &other) {
      Reset();
      pin_ = std::move(other.pin_);
    }
    return *this;
  }
  PinCopy(const PinCopy&) = delete;
  PinCopy& operator=(const PinCopy&) = delete;

  const char* Text() const { return reinterpret_cast<const char*>(pin_.get()); }
  uint8_t* Bytes() const { return pin_.get(); }
  // Overwrites the text, then releases the block (DeleteSecretArray); an empty copy stays so.
  void Reset() noexcept;

 private:
  SecretArray pin_;
};

// The caller's UTF-16 PIN as such a copy in UTF-8 (null gives the empty text), with no
// other copy left behind.
PinCopy ConvertPinToUtf8(const char16_t* pin, const char* label);

}  // namespace zt
