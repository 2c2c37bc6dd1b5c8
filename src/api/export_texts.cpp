// Fresh identifiers for the labels of new token objects.
#include "api/export_texts.h"

#include <array>

#include "convert/conversions.h"
#include "platform/platform.h"

namespace zt {

TrackedArray<char> NewIdentifierText() {
  const std::array<uint8_t, 16> guid = platform::NewGuid();
  return GetHexString(guid.data(), guid.size());
}

}  // namespace zt
