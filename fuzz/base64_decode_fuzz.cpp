// Fuzz target over ConvertFromBase64: arbitrary text, counted and zero-terminated.
// Whatever decodes must survive both encoders and decode back to the same bytes, and
// nothing may stay registered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "convert/conversions.h"
#include "runtime/allocation_registry.h"

namespace {

using Encoder = zt::TrackedArray<char> (*)(const uint8_t*, uint32_t, uint32_t*);

void CheckRoundTrip(const uint8_t* bytes, uint32_t length, Encoder encoder) {
  uint32_t textLength = 0;
  char* text = encoder(bytes, length, &textLength).release();
  if (text == nullptr || std::strlen(text) != textLength) std::abort();
  uint32_t decodedLength = 0;
  uint8_t* decoded =
      zt::ConvertFromBase64(reinterpret_cast<const uint8_t*>(text), textLength, &decodedLength).release();
  if (decoded == nullptr || decodedLength != length || std::memcmp(decoded, bytes, length) != 0) std::abort();
  zt::DeleteArray(decoded);
  zt::DeleteArray(text);
}

void DecodeAndCheck(const uint8_t* text, uint32_t textLength) {
  uint32_t length = 0;
  uint8_t* bytes = zt::ConvertFromBase64(text, textLength, &length).release();
  if (bytes == nullptr) return;
  if (length == 0) std::abort();
  CheckRoundTrip(bytes, length, zt::ConvertToBase64Request);
  CheckRoundTrip(bytes, length, zt::ConvertToBase64Certificate);
  zt::DeleteArray(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0 || size > UINT32_MAX - 1) return 0;
  const std::size_t entriesBefore = zt::RegistryEntryCount();
  std::vector<uint8_t> terminated(data, data + size);
  terminated.push_back(0);
  DecodeAndCheck(terminated.data(), static_cast<uint32_t>(size));
  DecodeAndCheck(terminated.data(), 0);
  if (zt::RegistryEntryCount() != entriesBefore) std::abort();
  return 0;
}
