// Walking the outer SEQUENCE of a request by its DER headers.
#include "request_der_parts.h"

#include <cstddef>

namespace zt::test {
namespace {

// The size of the element's header and content at offset, if it fits in the bytes.
std::optional<std::pair<std::size_t, std::size_t>> Element(const std::vector<uint8_t>& der, std::size_t offset) {
  if (offset + 2 > der.size()) return std::nullopt;
  std::size_t header = 2;
  std::size_t length = der[offset + 1];
  if (length & 0x80) {
    const std::size_t octets = length & 0x7F;
    if (octets == 0 || octets > 4 || offset + 2 + octets > der.size()) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < octets; ++i) length = (length << 8) | der[offset + 2 + i];
    header += octets;
  }
  if (offset + header + length > der.size()) return std::nullopt;
  return std::pair{header, length};
}

}  // namespace

std::optional<RequestParts> SplitRequest(const std::vector<uint8_t>& der) {
  const auto outer = Element(der, 0);
  if (!outer || der[0] != 0x30 || outer->first + outer->second != der.size()) return std::nullopt;
  std::vector<std::vector<uint8_t>> parts;
  for (std::size_t offset = outer->first; offset < der.size();) {
    const auto element = Element(der, offset);
    if (!element) return std::nullopt;
    const std::size_t end = offset + element->first + element->second;
    parts.emplace_back(der.begin() + static_cast<std::ptrdiff_t>(offset),
                       der.begin() + static_cast<std::ptrdiff_t>(end));
    offset = end;
  }
  if (parts.size() != 3) return std::nullopt;
  return RequestParts{parts[0], parts[1], parts[2]};
}

}  // namespace zt::test
