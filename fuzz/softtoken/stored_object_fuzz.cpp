// Fuzz target over the decoding of a stored object's attributes (the row a damaged or
// hostile store file could hold): it decodes or is refused, never crashes, and whatever
// decodes encodes back to a form that decodes to the same attributes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "objects/attribute_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  auto decoded = ztsoft::objects::AttributeSet::Decode({data, size});
  if (!decoded) return 0;
  const auto encoded = decoded->Encode();
  auto again = ztsoft::objects::AttributeSet::Decode(encoded);
  if (!again || again->Encode() != encoded) std::abort();
  return 0;
}
