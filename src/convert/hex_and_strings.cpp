// GetHexString and GetStringNull: attribute values and identifiers as printable texts.
#include <cstdint>
#include <cstring>
#include <new>

#include "convert/conversions.h"
#include "runtime/allocation_registry.h"

namespace zt {
namespace {

constexpr const char kUndefinedText[] = "UNDEFINED";

// The two marks of a value without a length: 32-bit and CK_ULONG CK_UNAVAILABLE_INFORMATION.
bool IsUnavailableLength(unsigned long length) { return length == 0xFFFFFFFFUL || length == ~0UL; }

bool HasNoValue(const void* data, unsigned long length) {
  // Null data with a length is treated like a missing value instead of being read.
  return length == 0 || IsUnavailableLength(length) || data == nullptr;
}

}  // namespace

TrackedArray<char> GetHexString(const void* data, unsigned long length) {
  constexpr const char* kLabel = "GetHexString_VOID*_ULONG_CHAR";
  if (HasNoValue(data, length)) {
    TrackedArray<char> text = NewChars(sizeof kUndefinedText, kLabel);
    std::memcpy(text.get(), kUndefinedText, sizeof kUndefinedText);
    return text;
  }
  if (length > (SIZE_MAX - 3) / 2) throw std::bad_alloc();
  // Two digits per byte, the terminator, and two more zero bytes.
  TrackedArray<char> text = NewChars(2 * static_cast<std::size_t>(length) + 3, kLabel);
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto* bytes = static_cast<const uint8_t*>(data);
  char* digits = text.get();
  for (unsigned long i = 0; i < length; ++i) {
    digits[2 * i] = kDigits[bytes[i] >> 4];
    digits[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

TrackedArray<char> GetStringNull(const void* data, unsigned long length) {
  if (HasNoValue(data, length)) {
    data = kUndefinedText;
    length = sizeof kUndefinedText - 1;
  }
  TrackedArray<char> text = NewChars(static_cast<std::size_t>(length) + 1, "GetStringNull_VOID*_ULONG_CHAR");
  const auto* bytes = static_cast<const char*>(data);
  char* characters = text.get();
  for (unsigned long i = 0; i < length && bytes[i] != '\0'; ++i) characters[i] = bytes[i];
  return text;
}

}  // namespace zt
