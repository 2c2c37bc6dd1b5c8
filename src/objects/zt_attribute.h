// ZtAttribute, one attribute record of a token object, and the ordered map of records
// that an object owns. A record begins with the exact layout of CK_ATTRIBUTE, so it is
// handed to C_GetAttributeValue as a one-element template as it is.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/allocation_registry.h"

namespace zt {

struct ZtAttribute : CK_ATTRIBUTE {
  // 1 once the value has been fetched completely or copied from a record that had one.
  uint32_t hasValue;
};
// The record is the template: a CK_ATTRIBUTE base with nothing (no virtual table) before it.
static_assert(std::is_base_of_v<CK_ATTRIBUTE, ZtAttribute> && !std::is_polymorphic_v<ZtAttribute>,
              "a record must be usable as a CK_ATTRIBUTE template as it is");

// Replaces the record's value block (the old one, if any, is released) and its length;
// the record owns the block from here.
void ReplaceAttributeValue(ZtAttribute& record, TrackedArray<uint8_t> block, CK_ULONG length) noexcept;

// The records of one object, ascending by type code, at most one per code. It owns the
// records and their value blocks; every record is tracked in the allocation registry.
// An object has at most a few dozen records, so the map is kept as one sorted array:
// one allocation per object instead of one per record, and lookups in a single block.
class ZtAttributeMap {
 public:
  using Records = std::vector<std::pair<CK_ATTRIBUTE_TYPE, ZtAttribute*>>;

  ZtAttributeMap() = default;
  ~ZtAttributeMap();
  ZtAttributeMap(const ZtAttributeMap&) = delete;
  ZtAttributeMap& operator=(const ZtAttributeMap&) = delete;

  // The record of the type, or null.
  ZtAttribute* Find(CK_ATTRIBUTE_TYPE type) const;
  // A new value-less record of the type, tracked under the label; the type must be absent.
  ZtAttribute& Add(CK_ATTRIBUTE_TYPE type, const char* label);
  // Releases every record and its value block, in ascending code order.
  void Clear() noexcept;

  std::size_t size() const { return records_.size(); }
  Records::const_iterator begin() const { return records_.begin(); }
  Records::const_iterator end() const { return records_.end(); }

 private:
  Records records_;
};

}  // namespace zt
