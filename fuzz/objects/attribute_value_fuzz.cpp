// Fuzz target over the dump's rendering of attribute values as a hostile module could
// report them: any bytes, any value type, and a length that is the real one, zero,
// CK_UNAVAILABLE_INFORMATION, the 32-bit unavailable marker or a null value. Every text
// must be NUL-terminated, tracked, and released again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "objects/value_formatting.h"
#include "runtime/allocation_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const uint8_t lengthMode = data[0] % 5;
  const auto type = static_cast<zt::ZtValueType>(data[1] % 6);  // 5 is no type at all
  // A copy of exactly the value's bytes, so that any read beyond them is caught.
  std::vector<uint8_t> value(data + 2, data + size);
  const CK_ULONG lengths[] = {value.size(), 0, CK_UNAVAILABLE_INFORMATION, 0xFFFFFFFFul, value.size()};
  const uint8_t* pointer = lengthMode == 4 ? nullptr : value.data();
  const std::size_t before = zt::RegistryEntryCount();
  char* text = zt::GetAttributeValue(pointer, lengths[lengthMode], type).release();
  if (text == nullptr || zt::RegistryEntryCount() != before + 1) std::abort();
  // Bytes become two hex digits each, at most; nothing else is longer than "UNDEFINED".
  if (std::strlen(text) > 2 * value.size() + 16) std::abort();
  zt::DeleteArray(text);
  // The dump's own choice of type for the attribute code the value came with.
  CK_ATTRIBUTE_TYPE code = 0;
  if (!value.empty()) std::memcpy(&code, value.data(), value.size() < sizeof code ? value.size() : sizeof code);
  text = zt::GetAttributeValue(value.data(), value.size(), zt::DumpValueType(code)).release();
  zt::DeleteArray(text);
  if (zt::RegistryEntryCount() != before) std::abort();
  return 0;
}
