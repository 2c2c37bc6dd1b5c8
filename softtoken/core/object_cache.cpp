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
  if (db_.MayHaveChanged()) objects_.clear();
}

std::shared_ptr<const objects::AttributeSet> ObjectCache::Get(int64_t row) {
  if (auto found = objects_.find(row); found != objects_.end()) return found->second;
  auto stored = db_.LoadObject(row);
  if (!stored) return nullptr;
  auto attributes = objects::AttributeSet::Decode(stored->attributes);
  FailUnless(attributes.has_value(), CKR_DEVICE_ERROR);
  if (objects_.size() >= kMaxCachedObjects) objects_.clear();
  auto object = std::make_shared<const objects::AttributeSet>(std::move(*attributes));
  objects_.emplace(row, object);
  return object;
}

}  // namespace ztsoft::core
