// ConvertToUtf8: the caller's UTF-16 texts as tracked, zero-terminated UTF-8.
#include <cstring>
#include <string>

#include "convert/conversions.h"
#include "runtime/allocation_registry.h"
#include "runtime/utf8_encoding.h"

namespace zt {

TrackedArray<uint8_t> ConvertToUtf8(const char16_t* text) {
  // Callers never pass null; should one do so, the result is the empty text rather than a crash.
  std::string utf8 = text != nullptr ? EncodeUtf8(text) : std::string();
  TrackedArray<uint8_t> block = NewBytes(utf8.size() + 1, "ConvertToUtf8_WCHAR*_BYTE");
  std::memcpy(block.get(), utf8.c_str(), utf8.size() + 1);
  return block;
}

}  // namespace zt
