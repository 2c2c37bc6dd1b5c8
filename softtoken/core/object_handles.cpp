// Object handle table.
#include "core/object_handles.h"

#include <cstdint>

namespace ztsoft::core {

CK_OBJECT_HANDLE ObjectHandles::ForTokenObject(TokenObjectRef ref) {
  auto found = byRef_.find(ref);
  if (found != byRef_.end()) return found->second;
  CK_OBJECT_HANDLE handle = NewHandle();
  byRef_.emplace(ref, handle);
  byHandle_.emplace(handle, ref);
  return handle;
}

std::optional<TokenObjectRef> ObjectHandles::TokenObject(CK_OBJECT_HANDLE handle) const {
  if (handle == lastHandle_ && handle != CK_INVALID_HANDLE) return lastRef_;
  auto found = byHandle_.find(handle);
  if (found == byHandle_.end()) return std::nullopt;
  lastHandle_ = handle;
  lastRef_ = found->second;
  return found->second;
}

void ObjectHandles::Forget(CK_OBJECT_HANDLE handle) {
  if (handle == lastHandle_) lastHandle_ = CK_INVALID_HANDLE;
  auto found = byHandle_.find(handle);
  if (found == byHandle_.end()) return;
  byRef_.erase(found->second);
  byHandle_.erase(found);
}

void ObjectHandles::ForgetSlot(CK_SLOT_ID slot) {
  lastHandle_ = CK_INVALID_HANDLE;
  auto first = byRef_.lower_bound(TokenObjectRef{slot, INT64_MIN});
  while (first != byRef_.end() && first->first.slot == slot) {
    byHandle_.erase(first->second);
    first = byRef_.erase(first);
  }
}

void ObjectHandles::Clear() {
  lastHandle_ = CK_INVALID_HANDLE;
  byHandle_.clear();
  byRef_.clear();
}

}  // namespace ztsoft::core
