// The point of a public key's CKA_VALUE: taken as it is when raw, out of its OCTET STRING
// when a module wraps it, and refused in any other shape.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "request/request_public_key.h"
#include "runtime/allocation_registry.h"
#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"

namespace zt::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Point(std::size_t size) {
  Bytes point(size);
  for (std::size_t i = 0; i < size; ++i) point[i] = static_cast<uint8_t>(i + 1);
  return point;
}

Bytes Wrapped(const Bytes& head, const Bytes& point) {
  Bytes value(head.size() + point.size());
  std::copy(head.begin(), head.end(), value.begin());
  std::copy(point.begin(), point.end(), value.begin() + static_cast<std::ptrdiff_t>(head.size()));
  return value;
}

TEST(PublicKeyValue, ARawOrWrappedPointGivesThePoint) {
  const Bytes point64 = Point(64);
  const Bytes point128 = Point(128);
  EXPECT_EQ(RawPublicValue(point64, 64), point64);
  EXPECT_EQ(RawPublicValue(Wrapped({0x04, 0x40}, point64), 64), point64);
  EXPECT_EQ(RawPublicValue(point128, 128), point128);
  EXPECT_EQ(RawPublicValue(Wrapped({0x04, 0x81, 0x80}, point128), 128), point128);
}

struct BadValue {
  const char* name;
  Bytes value;
  std::size_t size;
};

TEST(PublicKeyValue, AnyOtherShapeIsInvalidTokenContent) {
  const BadValue cases[] = {
      {"too short", Point(63), 64},
      {"512-bit point for a 256-bit key", Point(128), 64},
      {"wrapped with another tag", Wrapped({0x03, 0x40}, Point(64)), 64},
      {"wrapped with a wrong length", Wrapped({0x04, 0x41}, Point(64)), 64},
      {"long form for a short length", Wrapped({0x04, 0x81, 0x40}, Point(64)), 64},
      {"short form for 128 bytes", Wrapped({0x04, 0x80}, Point(128)), 128},
      {"empty", {}, 64},
  };
  for (const BadValue& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = RegistryEntryCount();
    try {
      RawPublicValue(c.value, c.size);
      ADD_FAILURE() << "accepted";
    } catch (ZtException* record) {
      EXPECT_EQ(record->code, LIBR_TOKEN_CONTENT_INVALID);
      DeleteException(record);
    }
    EXPECT_EQ(RegistryEntryCount(), before);
  }
}

}  // namespace
}  // namespace zt::test
