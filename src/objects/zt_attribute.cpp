// Attribute records: creation into an object's map, value replacement and release.
#include "objects/zt_attribute.h"

#include <algorithm>
#include <mutex>

#include "runtime/allocation_registry.h"

namespace zt {
namespace {

// The record leaves the registry first; its value block is released under a nested
// lock, then the record itself is freed.
void ReleaseRecord(ZtAttribute* record) noexcept {
  std::lock_guard lock(RegistryMutex());
  UnregisterBlock(record);
  DeleteArray(record->pValue);
  delete record;
}

// The first record whose type is not below the given one.
ZtAttributeMap::Records::const_iterator LowerBound(const ZtAttributeMap::Records& records, CK_ATTRIBUTE_TYPE type) {
  return std::lower_bound(records.begin(), records.end(), type,
                          [](const auto& entry, CK_ATTRIBUTE_TYPE wanted) { return entry.first < wanted; });
}

// Records of the largest class, so that building one grows the array once.
constexpr std::size_t kUsualRecordCount = 32;

}  // namespace

void ReplaceAttributeValue(ZtAttribute& record, TrackedArray<uint8_t> block, CK_ULONG length) noexcept {
  // A record without a block has nothing to release.
  if (record.pValue != nullptr) DeleteArray(record.pValue);
  record.pValue = block.release();
  record.ulValueLen = length;
}

ZtAttributeMap::~ZtAttributeMap() { Clear(); }

ZtAttribute* ZtAttributeMap::Find(CK_ATTRIBUTE_TYPE type) const {
  auto found = LowerBound(records_, type);
  return found == records_.end() || found->first != type ? nullptr : found->second;
}

ZtAttribute& ZtAttributeMap::Add(CK_ATTRIBUTE_TYPE type, const char* label) {
  TrackedObject<ZtAttribute> record = NewTracked<ZtAttribute>(label);
  record->type = type;
  if (records_.empty()) records_.reserve(kUsualRecordCount);
  auto position = LowerBound(records_, type);
  if (position != records_.end() && position->first == type) {
    return *position->second;  // kept as it was; the new record goes again
  }
  records_.emplace(position, type, record.get());
  return *record.release();
}

void ZtAttributeMap::Clear() noexcept {
  for (auto& [type, record] : records_) ReleaseRecord(record);
  records_.clear();
}

}  // namespace zt
