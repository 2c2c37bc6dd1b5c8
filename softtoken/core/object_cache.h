// Decoded token objects kept between calls, so that a run of attribute reads of one object
// loads and decodes its row once. Every use first asks the store whether any connection
// (another process included) may have committed since the cache last looked; if one may
// have, the cache starts empty. This connection's own writes also drop the entries they
// touch before they write, so no path can leave a stale entry behind.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "objects/attribute_set.h"
#include "store/token_database.h"

namespace ztsoft::core {

class ObjectCache {
 public:
  explicit ObjectCache(store::TokenDatabase& db) : db_(db) {}

  // Empties the cache when another connection has written since the last look.
  void Revalidate();
  // The decoded object of the row (loaded when it is not cached); null when the row is
  // gone. Call Revalidate first, once per entry-point call. Throws when the row does
  // not decode (CKR_DEVICE_ERROR).
  std::shared_ptr<const objects::AttributeSet> Get(int64_t row);
  // Before this connection changes or deletes the row.
  void Forget(int64_t row);
  void Clear();

 private:
  store::TokenDatabase& db_;
  std::unordered_map<int64_t, std::shared_ptr<const objects::AttributeSet>> objects_;
  // The entry Get returned last (a run of reads asks for one row many times in a row);
  // it is always an entry of objects_, and goes whenever that entry may go.
  int64_t lastRow_ = 0;
  const std::shared_ptr<const objects::AttributeSet>* last_ = nullptr;
};

}  // namespace ztsoft::core
