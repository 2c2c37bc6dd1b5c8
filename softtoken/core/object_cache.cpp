// The decoded-object cache of a token database connection.
#include "core/object_cache.h"

#include "core/pkcs11_error.h"

namespace ztsoft::core {
namespace {

// A bound on the memory the cache holds; the reads it serves come in runs per object, so
// starting afresh when it is full loses little.
constexpr std::size_t kMaxCachedObjects = 512;

}  // namespace

void ObjectCache::Revalidate() {
  if (db_.MayHaveChanged()) Clear();
}

void ObjectCache::Forget(int64_t row) {
  if (last_ != nullptr && lastRow_ == row) last_ = nullptr;
  objects_.erase(row);
}

void ObjectCache::Clear() {
  last_ = nullptr;
  objects_.clear();
}

std::shared_ptr<const objects::AttributeSet> ObjectCache::Get(int64_t row) {
  if (last_ != nullptr && lastRow_ == row) return *last_;
  if (auto found = objects_.find(row); found != objects_.end()) {
    lastRow_ = row;
    last_ = &found->second;
    return found->second;
  }
  std::optional<store::ObjectRow> stored;
  try {
    stored = db_.LoadObject(row);
  } catch (const store::DamagedRecord&) {
    Fail(CKR_DEVICE_ERROR);  // a damaged row fails alone, as one that does not decode
  }
  if (!stored) return nullptr;
  auto attributes = objects::AttributeSet::Decode(stored->attributes);
  FailUnless(attributes.has_value(), CKR_DEVICE_ERROR);
  if (objects_.size() >= kMaxCachedObjects) Clear();
  auto object = std::make_shared<const objects::AttributeSet>(std::move(*attributes));
  auto [position, inserted] = objects_.emplace(row, std::move(object));
  lastRow_ = row;
  last_ = &position->second;
  return position->second;
}

}  // namespace ztsoft::core
