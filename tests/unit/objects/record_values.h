// Helpers for the object-model tests: give a record a value as the retrieval would.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "objects/zt_object.h"
#include "runtime/allocation_registry.h"

namespace zt::test {

inline void SetRecordValue(ZtAttribute& record, const std::vector<uint8_t>& bytes) {
  TrackedArray<uint8_t> block = NewBytes(bytes.size(), "test_BYTE");
  if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
  ReplaceAttributeValue(record, std::move(block), bytes.size());
  record.hasValue = 1;
}

inline void SetValue(const ZtObject& object, CK_ATTRIBUTE_TYPE type, const std::vector<uint8_t>& bytes) {
  SetRecordValue(*object.FindAttribute(type), bytes);
}

inline std::vector<uint8_t> ValueOf(const ZtAttribute& record) {
  const auto* bytes = static_cast<const uint8_t*>(record.pValue);
  return bytes == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(bytes, bytes + record.ulValueLen);
}

inline std::vector<uint8_t> Ulong(CK_ULONG value) {
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

}  // namespace zt::test
