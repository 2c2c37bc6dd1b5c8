// PIN copies: zero-terminated UTF-8 texts in tracked blocks of protected memory (left out
// of core dumps, locked where allowed) that are wiped before they go back, on every path.
#pragma once

#include <cstdint>

namespace zt {

// Overwrites the text, then releases the block with DeleteSecretArray; null does nothing.
void WipeAndReleasePin(uint8_t* pin) noexcept;

// Owns one PIN copy (or any tracked zero-terminated secret) and wipes it when released.
class PinCopy {
 public:
  PinCopy() = default;
  // Copies the text with its terminator into a zero-filled block made by NewSecretBytes
  // under the label.
  PinCopy(const char* pin, const char* label);
  // Takes over a block that is already tracked in protected memory.
  explicit PinCopy(uint8_t* trackedPin) : pin_(trackedPin) {}
  ~PinCopy() { WipeAndReleasePin(pin_); }
  PinCopy(PinCopy&& other) noexcept : pin_(other.Release()) {}
  PinCopy& operator=(PinCopy&& other) noexcept {
    if (this != &other) {
      WipeAndReleasePin(pin_);
      pin_ = other.Release();
    }
    return *this;
  }
  PinCopy(const PinCopy&) = delete;
  PinCopy& operator=(const PinCopy&) = delete;

  const char* Text() const { return reinterpret_cast<const char*>(pin_); }
  uint8_t* Bytes() const { return pin_; }
  // Hands the block over; the new owner wipes and releases it.
  uint8_t* Release() {
    uint8_t* pin = pin_;
    pin_ = nullptr;
    return pin;
  }
  void Reset() {
    WipeAndReleasePin(pin_);
    pin_ = nullptr;
  }

 private:
  uint8_t* pin_ = nullptr;
};

// The caller's UTF-16 PIN as such a copy in UTF-8 (null gives the empty text), with no
// other copy left behind.
PinCopy ConvertPinToUtf8(const char16_t* pin, const char* label);

}  // namespace zt
